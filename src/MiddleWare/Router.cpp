/*
 * Keeps a table of (id, object) entries ordered by id, plus three listener lists, with flags_ bits
 * marking which lists are non-empty. Every change is made under the recursive tableLock_ and ends
 * with Publish. RouteMessage, reached through Dispatch, copies a list or the table before each
 * pass and rechecks each object before calling it, so handlers may attach or detach during a pass.
 */
#include "MiddleWare/Router.h"

#include <algorithm>

#include "MiddleWare/Mensagem.h"
#include "MiddleWare/Objeto.h"
#include "MiddleWare/TipoDeMensagem.h"

namespace {

bool Contains(const std::vector<Objeto*>& list, const Objeto* object) {
    return std::find(list.begin(), list.end(), object) != list.end();
}

}  // namespace

Router::Router(const char* name, int stackSize, int queueSize)
    : Bridge(name, true, stackSize, queueSize) {}

Router::~Router() {
    Stop();
}

void Router::OnStop() {
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    receiveAll_.clear();
    broadcast_.clear();
    trap_.clear();
    table_.clear();
    // Keeps only the loop-back bit, so the listener and filter bits go with the cleared lists.
    flags_ &= Mailbox::kLoopBack;
    Publish();
}

int Router::Attach(Objeto* object, bool receiveAll, std::uint16_t id) {
    if (object == nullptr) return 0;
    // kOwnId stands for the object's own id; a resolved id of kNoId cannot be routed to and is
    // refused.
    if (id == kOwnId) id = object->GetId();
    if (id == Objeto::kNoId) return 0;
    {
        std::lock_guard<std::recursive_mutex> lock(tableLock_);
        auto it = Lower(id);
        // An id already held answers 0 and also leaves the receive-all list untouched.
        if (it != table_.end() && it->id == id) return 0;  // the present entry stays
        // The new entry goes where Lower points, the same place the lookups in DetachId and
        // RouteMessage search.
        table_.insert(it, {id, object});
        Publish();
    }
    if (receiveAll) SetReceiveAll(object, true);
    return 1;
}

void Router::DetachId(std::uint16_t id) {
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    auto it = Lower(id);
    if (it == table_.end() || it->id != id) return;
    Objeto* object = it->object;
    table_.erase(it);
    Publish();
    // The lock is recursive, so Detach can take it again; if the same object is also attached
    // under another id, Detach's search by pointer removes that entry too.
    Detach(object);  // its listener entries
}

void Router::Detach(Objeto* object) {
    if (object == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    // Searched by pointer, so only the first entry holding this object is removed.
    auto it = std::find_if(table_.begin(), table_.end(),
                           [object](const Entry& e) { return e.object == object; });
    if (it != table_.end()) table_.erase(it);
    SetListener(receiveAll_, Mailbox::kReceiveAll, object, false);
    SetListener(broadcast_, Mailbox::kBroadcastListener, object, false);
    SetListener(trap_, Mailbox::kTrapListener, object, false);
    Publish();
}

void Router::SetListener(std::vector<Objeto*>& list, std::uint16_t flag, Objeto* object, bool on) {
    if (object == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(tableLock_);
    // Adding is skipped when any listed object has the same id, while removal goes by pointer.
    if (on) {
        const std::uint16_t id = object->GetId();
        const bool idPresent = std::any_of(list.begin(), list.end(),
                                           [id](const Objeto* o) { return o->GetId() == id; });
        if (!idPresent) list.push_back(object);
    } else {
        list.erase(std::remove(list.begin(), list.end(), object), list.end());
    }
    // For example, removing the last trap listener clears kTrapListener and leaves the other bits
    // as they were.
    flags_ = list.empty() ? (flags_ & ~flag) : (flags_ | flag);
    Publish();
}

void Router::SetReceiveAll(Objeto* object, bool on) {
    SetListener(receiveAll_, Mailbox::kReceiveAll, object, on);
}

void Router::SetBroadcastListener(Objeto* object, bool on) {
    SetListener(broadcast_, Mailbox::kBroadcastListener, object, on);
}

void Router::SetTrapListener(Objeto* object, bool on) {
    SetListener(trap_, Mailbox::kTrapListener, object, on);
}

void Router::Dispatch(const Mensagem& message, std::uint16_t backlogState) {
    RouteMessage(message, backlogState);
}

void Router::PassOver(const std::vector<Objeto*>& objects, const std::vector<Objeto*>& list,
                      const Mensagem& m, std::uint16_t destination, std::uint16_t skipId,
                      std::uint16_t backlogState) {
    for (Objeto* o : objects) {
        // A handler before this one may have detached (and deleted) it.
        if (!Contains(list, o) || o->GetId() == skipId || !o->TakesMessages()) continue;
        o->Receive(m.kind, m.origin, destination, m.code, m.Payload(), m.words, backlogState);
    }
}

void Router::RouteMessage(const Mensagem& m, std::uint16_t backlogState) {
    const std::uint16_t none = Objeto::kNoId;
    if (m.destination == 0) {
        if (m.kind == MSG_BROADCAST || m.kind == MSG_TRAP) {
            std::vector<Objeto*>& listeners = m.kind == MSG_BROADCAST ? broadcast_ : trap_;
            // The pass walks this copy while Contains checks the live list, so a listener added by
            // a handler waits for the next message and one removed meanwhile is skipped.
            const std::vector<Objeto*> first = listeners;
            PassOver(first, listeners, m, 0, none, backlogState);
            // No id is skipped here, so an object that is both a listener and receive-all receives
            // the message once in each pass.
            if ((flags_ & Mailbox::kReceiveAll) != 0) {
                const std::vector<Objeto*> all = receiveAll_;
                PassOver(all, receiveAll_, m, 0, none, backlogState);
            }
            return;
        }
        // Other kinds sent to 0 go to every table entry in id order; each entry is checked with
        // IsAttached on its id and object before the call.
        const std::vector<Entry> snapshot = table_;
        for (const Entry& e : snapshot) {
            if (!IsAttached(e.object, e.id) || !e.object->TakesMessages()) continue;
            e.object->Receive(m.kind, m.origin, 0, m.code, m.Payload(), m.words, backlogState);
        }
        return;
    }
    auto it = Lower(m.destination);
    if (it != table_.end() && it->id == m.destination) {
        Objeto* target = it->object;
        // Copied before Deliver, so objects that the target's handler makes receive-all do not get
        // this message.
        const std::vector<Objeto*> all =
            (flags_ & Mailbox::kReceiveAll) != 0 ? receiveAll_ : std::vector<Objeto*>();
        target->Deliver(m.kind, m.origin, m.destination, m.code, m.Payload(), m.words,
                        backlogState);
        // Passing the destination as skipId keeps the target from a second copy when it is also
        // receive-all.
        PassOver(all, receiveAll_, m, m.destination, m.destination, backlogState);
        return;
    }
    // With filters active, an unknown destination goes to every attached object with its
    // destination unchanged.
    if ((flags_ & Mailbox::kFilterActive) != 0) {
        const std::vector<Entry> snapshot = table_;
        for (const Entry& e : snapshot) {
            if (!IsAttached(e.object, e.id) || !e.object->TakesMessages()) continue;
            e.object->Receive(m.kind, m.origin, m.destination, m.code, m.Payload(), m.words,
                              backlogState);
        }
    } else if ((flags_ & Mailbox::kReceiveAll) != 0) {
        const std::vector<Objeto*> all = receiveAll_;
        PassOver(all, receiveAll_, m, m.destination, none, backlogState);
    }
}
