/*
 * Runs one host thread: each quantum takes one record from the host's mailbox, works out the
 * backlog state and hands the record to the hosted object through Dispatch. The table, flags and
 * filters are guarded by the recursive table lock, and every change to them ends in Publish, so
 * the pool's acceptance data for this mailbox follows the table. Stop empties all of it before
 * closing the mailbox, so a host blocked in Receive wakes and ends its loop.
 */
#include "MiddleWare/Bridge.h"

#include <algorithm>
#include <exception>

#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Objeto.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/Erro.h"
#include "RTOS/KernelState.h"

Bridge::Bridge(const char* name, bool loopBack, int stackSize, int queueSize)
    : Task(name, kPriority, false, stackSize, queueSize) {
    // Only the loop-back flag is set here; the other flags come from SetReceiveAll, the listener
    // setters and AddFilter.
    flags_ = loopBack ? Mailbox::kLoopBack : 0;
    const std::string mailboxName = GetName();
    mailbox_ = Mensagens::CreateMailbox(mailboxName, flags_);
    // A failed creation is tried once more; if that fails too the host has no mailbox, OnQuantum
    // ends at once and Publish does nothing.
    if (!mailbox_) mailbox_ = Mensagens::CreateMailbox(mailboxName, flags_);
}

Bridge::~Bridge() {
    Stop();
}

int Bridge::Stop() {
    // stopped_ makes the teardown run once and makes Attach refuse objects from then on.
    if (!stopped_) {
        stopped_ = true;
        {
            std::lock_guard<std::recursive_mutex> lock(tableLock_);
            filters_.clear();
            table_.clear();
            flags_ &= Mailbox::kLoopBack;
            if (mailbox_) {
                // Publishing the empty table before the close means the pool stops accepting
                // records for this host.
                Publish();
                // Wakes a host waiting in Receive, which then answers -1.
                Mensagens::CloseMailbox(*mailbox_);
            }
        }
    }
    // Task::Stop runs on every call, including a second one.
    const int result = Task::Stop();
    // Once the thread has ended nothing holds a record of the mailbox any more. (The pointer
    // itself stays until destruction: other threads may still be sending through this host.)
    if (mailbox_ && (!HasStarted() || HasFinished())) Mensagens::DestroyMailbox(mailbox_);
    return result;
}

int Bridge::OnQuantum() {
    if (!mailbox_) return kEnd;
    const Mensagem* message = nullptr;
    const int words = Mensagens::Receive(*mailbox_, message);
    // A negative count, no record or a stop request ends the thread's loop; this is how the close
    // in Stop ends a host waiting in Receive.
    if (words < 0 || message == nullptr || !IsRunning() || StopRequested()) return kEnd;

    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    const std::uint32_t pending = mailbox_->Pending();
    // The two flags are sticky: 900 pending sets warning (state 1), a later 1100 also sets
    // overflow (state 2), and state 2 stays even if the count falls to 500, until a quantum sees
    // fewer than 250.
    if (pending > kOverflowAbove) {
        overflow_ = true;
    } else if (pending > kWarningAbove) {
        warning_ = true;
    }
    const std::uint16_t state =
        overflow_ ? kBacklogOverflow : (warning_ ? kBacklogWarning : kBacklogNone);
    // While the kernel is not running the record already taken is not dispatched, so it is lost.
    if (KernelState::IsRunning()) Dispatch(*message, state);
    // The flags are cleared after the dispatch, so the record that sees the count drop below 250
    // still carries the old state.
    if ((overflow_ || warning_) && pending < kClearBelow) {
        overflow_ = false;
        warning_ = false;
    }
    return kYield;
}

int Bridge::Send(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                 std::uint16_t code, const std::uint16_t* payload, std::uint16_t words) {
    if (!KernelState::IsRunning()) return 0;
    try {
        // Any std::exception from the pool is logged as error 4 with origin and destination and
        // the send counts as 0.
        return Mensagens::Send(mailbox_.get(), origin, destination, kind, code, payload, words);
    } catch (const std::exception&) {
        Erro(4, "Erro ao enviar mensagem O:%d D:%d", origin, destination);
        return 0;
    }
}

void Bridge::Dispatch(const Mensagem& m, std::uint16_t backlogState) {
    auto it = Lower(m.destination);
    // Destination 0 never goes through Deliver, even if an entry had id 0.
    if (m.destination != 0 && it != table_.end() && it->id == m.destination) {
        it->object->Deliver(m.kind, m.origin, m.destination, m.code, m.Payload(), m.words,
                            backlogState);
    } else if (!table_.empty()) {
        // A broadcast, a receive-all copy or a filter match: the one object gets it.
        table_.front().object->Receive(m.kind, m.origin, m.destination, m.code, m.Payload(),
                                       m.words, backlogState);
    }
}

// The binary search relies on table_ being kept sorted by id.
std::vector<Bridge::Entry>::iterator Bridge::Lower(std::uint16_t id) {
    return std::lower_bound(table_.begin(), table_.end(), id,
                            [](const Entry& e, std::uint16_t v) { return e.id < v; });
}

bool Bridge::IsAttached(const Objeto* object, std::uint16_t id) {
    auto it = Lower(id);
    // The object pointer is compared too, so the id held by a different object does not count.
    return it != table_.end() && it->id == id && it->object == object;
}

void Bridge::Publish() {
    if (!mailbox_) return;
    // The ids are copied in table order, so the pool gets them sorted, as Mailbox::Accepts' binary
    // search needs.
    std::vector<std::uint16_t> ids;
    ids.reserve(table_.size());
    for (const Entry& e : table_)
        ids.push_back(e.id);
    Mensagens::SetAcceptance(*mailbox_, flags_, std::move(ids), filters_);
}

int Bridge::Attach(Objeto* object, bool receiveAll, std::uint16_t id) {
    if (object == nullptr) return 0;
    if (id == kOwnId) id = object->GetId();
    if (id == Objeto::kNoId) return 0;
    {
        std::lock_guard<std::recursive_mutex> lock(tableLock_);
        // A Bridge hosts one object: a second Attach, or any Attach after Stop, returns 0.
        if (stopped_ || !table_.empty()) return 0;
        table_.push_back({id, object});
        Publish();
    }
    // Done after the lock is released; SetReceiveAll takes the lock itself and publishes again.
    if (receiveAll) SetReceiveAll(object, true);
    return 1;
}

void Bridge::DetachId(std::uint16_t id) {
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    auto it = Lower(id);
    if (it == table_.end() || it->id != id) return;
    table_.erase(it);
    // Only loop-back is kept: receive-all, listener and filter-active flags go, so filters_ stays
    // stored but unused until AddFilter sets the flag again.
    flags_ &= Mailbox::kLoopBack;
    Publish();
}

void Bridge::Detach(Objeto* object) {
    if (object == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    // A linear search by pointer, since the entry's id may differ from the object's own id.
    auto it = std::find_if(table_.begin(), table_.end(),
                           [object](const Entry& e) { return e.object == object; });
    if (it == table_.end()) return;
    table_.erase(it);
    flags_ &= Mailbox::kLoopBack;
    Publish();
}

// The object is ignored: the flags belong to the whole host.
void Bridge::SetReceiveAll(Objeto* /*object*/, bool on) {
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    flags_ = on ? (flags_ | Mailbox::kReceiveAll) : (flags_ & ~Mailbox::kReceiveAll);
    Publish();
}

void Bridge::SetBroadcastListener(Objeto* /*object*/, bool on) {
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    flags_ = on ? (flags_ | Mailbox::kBroadcastListener) : (flags_ & ~Mailbox::kBroadcastListener);
    Publish();
}

void Bridge::SetTrapListener(Objeto* /*object*/, bool on) {
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    flags_ = on ? (flags_ | Mailbox::kTrapListener) : (flags_ & ~Mailbox::kTrapListener);
    Publish();
}

void Bridge::AddFilter(std::uint16_t code, std::uint16_t kind, std::uint16_t origin,
                       std::uint16_t destination) {
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    const FiltroDeMensagem f{origin, destination, kind, code};
    if (std::find(filters_.begin(), filters_.end(), f) == filters_.end()) filters_.push_back(f);
    // The flag is set and published even when an equal filter was already present.
    flags_ |= Mailbox::kFilterActive;
    Publish();
}

void Bridge::ClearFilters() {
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    filters_.clear();
    flags_ &= ~Mailbox::kFilterActive;
    Publish();
}

std::uint16_t Bridge::Flags() {
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    return flags_;
}

std::size_t Bridge::ObjectCount() {
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    return table_.size();
}

Objeto* Bridge::Find(std::uint16_t id) {
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    auto it = Lower(id);
    return (it != table_.end() && it->id == id) ? it->object : nullptr;
}
