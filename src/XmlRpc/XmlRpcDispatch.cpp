/*
 * Runs the poll loop. Each pass builds poll items from the live entries and waits until the end
 * time or the earliest source deadline. It hands each signalled event to its source in readable,
 * writable, exception order, and narrows or closes the entry by the masks the source returns. It
 * then closes sources past their deadline. Entries are tracked by id, so an answer for an entry
 * its handler removed is dropped. Inside work, removal only marks an entry; marked entries are
 * erased at the end of each pass and by the guard.
 */
#include "XmlRpc/XmlRpcDispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Platform/Socket.h"
#include "Platform/WakeEvent.h"
#include "XmlRpc/XmlRpcSource.h"
#include "XmlRpc/XmlRpcUtil.h"

using platform::Socket;

// The dispatcher's event bits equal the poll bits, so masks pass between the two unconverted.
static_assert(XmlRpcDispatch::ReadableEvent == Socket::kReadable);
static_assert(XmlRpcDispatch::WritableEvent == Socket::kWritable);
static_assert(XmlRpcDispatch::Exception == Socket::kException);

XmlRpcDispatch::XmlRpcDispatch() = default;

XmlRpcDispatch::~XmlRpcDispatch() = default;

void XmlRpcDispatch::enableInterrupt() {
    if (!wake_) wake_ = std::make_unique<platform::WakeEvent>();
}

void XmlRpcDispatch::interrupt() {
    if (wake_) wake_->Signal();
}

double XmlRpcDispatch::getTime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Each entry gets a fresh id, which tells a re-added source apart from its removed entry; an entry
// with mask 0 stays listed but is not polled.
void XmlRpcDispatch::addSource(XmlRpcSource* source, unsigned eventMask) {
    sources_.push_back(Entry{source, eventMask, nextId_++, false});
}

// Inside work, erasing would shift the vector under the loop's indices and pointers, so the entry
// is only marked; marked entries are skipped here, so a second call reaches the next entry for the
// same source.
void XmlRpcDispatch::removeSource(XmlRpcSource* source) {
    for (auto it = sources_.begin(); it != sources_.end(); ++it) {
        if (it->source != source || it->removed) continue;
        if (inWork_) {
            it->removed = true;
        } else {
            sources_.erase(it);
        }
        return;
    }
}

std::size_t XmlRpcDispatch::sourceCount() const {
    return static_cast<std::size_t>(
        std::count_if(sources_.begin(), sources_.end(), [](const Entry& e) { return !e.removed; }));
}

// A marked entry answers null, so the loop ignores what its handler returned.
XmlRpcDispatch::Entry* XmlRpcDispatch::find(std::uint64_t id) {
    for (Entry& e : sources_) {
        if (e.id == id) return e.removed ? nullptr : &e;
    }
    return nullptr;
}

void XmlRpcDispatch::closeEntry(Entry& entry) {
    entry.removed = true;
    // A source that asks to be kept open loses only its entry, not its socket.
    if (!entry.source->getKeepOpen()) entry.source->close();
}

void XmlRpcDispatch::dropRemoved() {
    sources_.erase(
        std::remove_if(sources_.begin(), sources_.end(), [](const Entry& e) { return e.removed; }),
        sources_.end());
}

void XmlRpcDispatch::clearNow() {
    // Closing a source may add or remove entries: take the list first.
    std::vector<Entry> all;
    all.swap(sources_);
    for (Entry& e : all) {
        if (!e.removed) e.source->close();
    }
    // Drops any entries that the closes added to the emptied list.
    sources_.clear();
}

void XmlRpcDispatch::exit() {
    // Zero is already past, so the current pass is the last, and its wait, when not yet begun,
    // does not block; work sets its own end time on entry, so an exit before work is lost.
    endTime_ = 0.0;
}

void XmlRpcDispatch::clear() {
    if (inWork_) {
        doClear_ = true;
    } else {
        clearNow();
    }
}

void XmlRpcDispatch::work(double timeout) {
    // For example, a timeout of 2.5 at getTime 100 gives an end time of 102.5.
    endTime_ = timeout < 0.0 ? -1.0 : getTime() + timeout;
    doClear_ = false;
    inWork_ = true;
    // Leave the list consistent also when a handler raises.
    struct InWork {
        XmlRpcDispatch* d;
        ~InWork() {
            d->inWork_ = false;
            d->dropRemoved();
        }
    } guard{this};

    std::vector<Socket::PollItem> items;
    std::vector<std::uint64_t> ids;
    while (sourceCount() > 0) {
        items.clear();
        ids.clear();
        // Seconds to wait: until the end time or the first deadline (each on its own clock).
        double left = endTime_ < 0.0 ? -1.0 : std::max(0.0, endTime_ - getTime());
        // Deadlines follow the settable clock and the end time follows getTime; for example, an
        // end at 102.5 with getTime 101 leaves 1.5, and a deadline of 50.2 with now() 50 cuts that
        // to 0.2.
        const double clockNow = now();
        for (const Entry& e : sources_) {
            if (e.removed || e.mask == 0) continue;
            Socket::PollItem item;
            item.socket = e.source->getfd();
            item.want = e.mask & (ReadableEvent | WritableEvent);
            items.push_back(item);
            ids.push_back(e.id);
            const double deadline = e.source->getDeadline();
            if (deadline < 0.0) continue;
            const double until = std::max(0.0, deadline - clockNow);
            if (left < 0.0 || until < left) left = until;
        }
        // The wake-up, when there is one, is watched last.
        const bool watchWake = wake_ && wake_->IsValid();
        if (watchWake) items.push_back(Socket::PollItem{wake_->Handle(), Socket::kReadable, 0});
        int waitMs = -1;
        if (left >= 0.0) {
            // Rounding up keeps the wait from ending just short of a deadline (0.2001 s waits 201
            // ms); the cap keeps the milliseconds within an int.
            waitMs = static_cast<int>(std::min(std::ceil(left * 1000.0), 2147483647.0));
        }
        const int n = Socket::Poll(items.data(), items.size(), waitMs);
        if (n < 0) {
            XmlRpcUtil::error("Error in XmlRpcDispatch::work: error in select (%d).", n);
            break;
        }

        bool interrupted = false;
        if (watchWake) {
            // Popping the wake item, which is last, leaves items aligned with ids by index.
            interrupted = items.back().got != 0;
            if (interrupted) wake_->Clear();
            items.pop_back();
        }
        for (std::size_t i = 0; i < items.size() && n > 0; ++i) {
            const unsigned got = items[i].got;
            if (got == 0) continue;
            Entry* e = find(ids[i]);
            if (e == nullptr) continue;
            XmlRpcSource* source = e->source;
            // Each handler's answer is ANDed in. For example, 3 from readable and 2 from writable
            // leave 2, so only writable is watched. An untouched kAllEvents keeps the mask, and 0
            // closes the entry.
            unsigned newMask = kAllEvents;
            const unsigned order[] = {ReadableEvent, WritableEvent, Exception};
            for (const unsigned kind : order) {
                // The entry is looked up again before each kind, so a handler that removed it on
                // readable is not called on writable.
                if ((got & kind) == 0 || find(ids[i]) == nullptr) continue;
                newMask &= source->handleEvent(kind);
            }
            // The handler may have removed its entry (and added another for the same source).
            e = find(ids[i]);
            if (e == nullptr) continue;
            if (newMask == 0) {
                closeEntry(*e);
            } else if (newMask != kAllEvents) {
                e->mask = newMask;
            }
        }

        // Sources past their deadline.
        const double passed = now();
        // Indexed, and the size is read again on each round, because a close may add entries.
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            Entry& e = sources_[i];
            if (e.removed) continue;
            const double deadline = e.source->getDeadline();
            if (deadline >= 0.0 && passed >= deadline) {
                XmlRpcUtil::log(2, "XmlRpcDispatch::work: closing source %d past its deadline",
                                e.source->getfd());
                closeEntry(sources_[i]);
            }
        }
        dropRemoved();

        // A clear requested by a handler runs only now, after the pass has stopped using entries.
        if (doClear_) {
            clearNow();
            doClear_ = false;
        }
        if (interrupted) break;
        // Checked only after a pass, so the last pass always completes.
        if (endTime_ >= 0.0 && getTime() > endTime_) break;
    }
}
