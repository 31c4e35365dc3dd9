/*
 * Matches make call requests, each known by a ticket, to the calls that the exchange's CTI events
 * later report on the requesting device. Accepted records a make call together with the event
 * count at that moment. Observe counts every event and follows new calls only on devices that hold
 * make calls. Resolve gives each unowned call to the oldest make call that was accepted before the
 * call was first seen and that the call fits. Remove, TimeUp and Expire end make calls, keeping
 * some ended ones for a while so that a late call is not taken by a later alike request. Every
 * public method takes lock_.
 */
#include "Aplicativos/Interfaces/Csta/CstaMakeCallBook.h"

#include <algorithm>
#include <chrono>

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiEventRecords.h"

CstaMakeCallBook::CstaMakeCallBook() : CstaMakeCallBook(Settings{}) {}

CstaMakeCallBook::CstaMakeCallBook(Settings settings) : settings_(std::move(settings)) {}

std::uint64_t CstaMakeCallBook::Now() const {
    // A clock given in settings is used instead of the steady clock; both count milliseconds, and
    // only differences between readings are compared.
    if (settings_.clockMs) return settings_.clockMs();
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CstaMakeCallBook::Ticket CstaMakeCallBook::Accepted(std::uint16_t device,
                                                    const std::string& called) {
    const std::uint64_t now = Now();
    std::lock_guard<std::mutex> guard(lock_);
    Expire(now);
    MakeCall makeCall;
    makeCall.ticket = ++nextTicket_;
    makeCall.called = called;
    // acceptedAt is the event count now. A call whose first event comes later gets a greater
    // firstSeen, and that is how Resolve tells which calls this make call could have made.
    makeCall.acceptedAt = eventsSeen_;
    Device& dev = devices_[device];
    dev.makeCalls.push_back(makeCall);
    deviceOf_[makeCall.ticket] = device;
    // An earlier alike make call that ended without a call and is not spent may still get its late
    // call. The first such one puts one later alike make call in doubt of it, often the new one.
    // The new one is not ended, so the loop never picks it as the place.
    for (MakeCall& place : dev.makeCalls) {
        if (place.ended && !place.spent && place.call == kNoCall && Alike(place, makeCall)) {
            PutInDoubt(dev, place);
            break;
        }
    }
    return makeCall.ticket;
}

bool CstaMakeCallBook::Alike(const MakeCall& a, const MakeCall& b) {
    return a.called == b.called;
}

// Marks the first make call after place, in acceptance order, that is live, has no call, is in
// doubt of no one, is not unknown and is alike, as in doubt of place. It then spends place so that
// it puts no second one in doubt. When none is found, place stays unspent.
void CstaMakeCallBook::PutInDoubt(Device& device, MakeCall& place) {
    auto it = std::find_if(device.makeCalls.begin(), device.makeCalls.end(),
                           [&](const MakeCall& m) { return m.ticket == place.ticket; });
    for (++it; it != device.makeCalls.end(); ++it) {
        if (!it->ended && it->call == kNoCall && it->doubtOf == kNoTicket && !it->unknown &&
            Alike(*it, place)) {
            it->doubtOf = place.ticket;
            place.spent = true;
            return;
        }
    }
}

// Drops the ticket only while it is ended and has no call; a live make call, or one that got its
// call, is left alone.
void CstaMakeCallBook::ReleasePlace(Device& device, Ticket ticket) {
    const auto place = std::find_if(device.makeCalls.begin(), device.makeCalls.end(),
                                    [&](const MakeCall& m) { return m.ticket == ticket; });
    if (place != device.makeCalls.end() && place->ended && place->call == kNoCall) {
        deviceOf_.erase(place->ticket);
        device.makeCalls.erase(place);
    }
}

void CstaMakeCallBook::Erase(std::map<std::uint16_t, Device>::iterator d,
                             std::list<MakeCall>::iterator it, std::uint64_t now) {
    if (it->ended && it->call == kNoCall) {
        // Its call is taken as never reported: the make call in doubt of it is no longer.
        for (MakeCall& m : d->second.makeCalls) {
            if (m.doubtOf == it->ticket && !m.placeServed) m.doubtOf = kNoTicket;
        }
    }
    deviceOf_.erase(it->ticket);
    d->second.makeCalls.erase(it);
    // Settling after the erase lets calls that the erased make call blocked go to others, and
    // drops the device when the erased one was its last.
    Settle(d, now);
}

void CstaMakeCallBook::Settle(std::map<std::uint16_t, Device>::iterator d, std::uint64_t now) {
    // Resolve hands out calls first, so that SettleEnded then sees the ended make calls that have
    // just got one.
    Resolve(d->second);
    SettleEnded(d->second, now);
    if (d->second.makeCalls.empty()) devices_.erase(d);  // its calls are no one's now
}

void CstaMakeCallBook::Remove(Ticket ticket, Ending ending) {
    const std::uint64_t now = Now();
    std::lock_guard<std::mutex> guard(lock_);
    Expire(now);
    const auto where = deviceOf_.find(ticket);
    if (where == deviceOf_.end()) return;
    const auto d = devices_.find(where->second);
    if (d == devices_.end()) {
        deviceOf_.erase(where);
        return;
    }
    Device& device = d->second;
    const auto it = std::find_if(device.makeCalls.begin(), device.makeCalls.end(),
                                 [&](const MakeCall& m) { return m.ticket == ticket; });
    if (it == device.makeCalls.end() || it->ended) return;
    // Only kCallMayCome keeps an ended make call, and an endedKeptMs of zero keeps none.
    bool keep = ending == Ending::kCallMayCome && settings_.endedKeptMs != 0;
    if (it->call != kNoCall) {
        const auto call = std::find_if(device.calls.begin(), device.calls.end(),
                                       [&](const NewCall& c) { return c.id == it->call; });
        if (call != device.calls.end()) {
            // A call not yet over is marked given, so its later events, still remembered in
            // known_, are not followed again on this device.
            if (!call->over) NoteGiven(call->id, now);
            device.calls.erase(call);
        }
        keep = false;
    } else if (it->doubtOf != kNoTicket) {
        const auto place = std::find_if(device.makeCalls.begin(), device.makeCalls.end(),
                                        [&](const MakeCall& m) { return m.ticket == it->doubtOf; });
        // No call of its own comes: the place may still put the next one in doubt.
        if (ending == Ending::kNoCall && place != device.makeCalls.end()) place->spent = false;
        // The one call that came is taken as its own, and the place it was in doubt of has
        // cost its one make call: it goes for good. When neither has come it waits for its own
        // as the place does, and the place, spent, stays until its time.
        if (it->placeServed) {
            keep = false;
            ReleasePlace(device, it->doubtOf);
        }
        it->doubtOf = kNoTicket;
    }
    if (keep) {
        it->ended = true;
        // One that could not tell its call keeps its place for it, but puts no one in doubt.
        it->spent = it->unknown;
        // Expire erases this make call once endedKeptMs has passed since now, unless it has
        // already gone.
        endedOrder_.emplace_back(now, ticket);
        if (!it->spent) PutInDoubt(device, *it);
        const auto kept = std::count_if(device.makeCalls.begin(), device.makeCalls.end(),
                                        [](const MakeCall& m) { return m.ended; });
        // Beyond kEndedKeptPerDevice ended make calls on the device, the first ended one in list
        // order, the earliest accepted, is erased; it may be this one.
        if (static_cast<std::size_t>(kept) <= kEndedKeptPerDevice) {
            Settle(d, now);
            return;
        }
        // The oldest place kept on the device gives way.
        Erase(d,
              std::find_if(device.makeCalls.begin(), device.makeCalls.end(),
                           [](const MakeCall& m) { return m.ended; }),
              now);
        return;
    }
    Erase(d, it, now);
}

void CstaMakeCallBook::Expire(std::uint64_t now) {
    // heardOrder_ runs from least to most recently heard, since Heard moves each heard call to its
    // end, so expiry stops at the first call heard within callQuietMs.
    while (!heardOrder_.empty()) {
        const auto known = known_.find(heardOrder_.front());
        if (now - known->second.heardAtMs < settings_.callQuietMs) break;
        known_.erase(known);
        heardOrder_.pop_front();
    }
    while (!endedOrder_.empty() && now - endedOrder_.front().first >= settings_.endedKeptMs) {
        const Ticket ticket = endedOrder_.front().second;
        endedOrder_.pop_front();
        const auto where = deviceOf_.find(ticket);
        if (where == deviceOf_.end()) continue;  // its call came, or it gave way
        const auto d = devices_.find(where->second);
        if (d == devices_.end()) continue;
        const auto it = std::find_if(d->second.makeCalls.begin(), d->second.makeCalls.end(),
                                     [&](const MakeCall& m) { return m.ticket == ticket; });
        if (it != d->second.makeCalls.end() && it->ended) Erase(d, it, now);
    }
}

// Adds callId with firstSeen set to the current event count, or moves it to the end of heardOrder_
// through its stored iterator; splice keeps that iterator valid. Past kCallsRemembered, the least
// recently heard call is forgotten. heardAtMs becomes now in both cases.
CstaMakeCallBook::Known& CstaMakeCallBook::Heard(std::uint32_t callId, std::uint64_t now) {
    auto known = known_.find(callId);
    if (known == known_.end()) {
        known = known_.emplace(callId, Known{}).first;
        known->second.firstSeen = eventsSeen_;
        heardOrder_.push_back(callId);
        known->second.age = std::prev(heardOrder_.end());
        if (known_.size() > kCallsRemembered) {
            known_.erase(heardOrder_.front());
            heardOrder_.pop_front();
        }
    } else {
        heardOrder_.splice(heardOrder_.end(), heardOrder_, known->second.age);
    }
    known->second.heardAtMs = now;
    return known->second;
}

void CstaMakeCallBook::NoteGiven(std::uint32_t callId, std::uint64_t now) {
    Heard(callId, now).given = true;
}

// Forgets the call and drops it from every device where no make call holds it. A held call is only
// marked over, so Resolve gives it to no one, while its make call's verdict can still be read.
void CstaMakeCallBook::CallOver(std::uint32_t callId) {
    const auto known = known_.find(callId);
    if (known != known_.end()) {
        heardOrder_.erase(known->second.age);
        known_.erase(known);
    }
    for (auto& [number, device] : devices_) {
        for (auto c = device.calls.begin(); c != device.calls.end();) {
            if (c->id != callId) {
                ++c;
            } else if (c->owner == kNoTicket) {
                c = device.calls.erase(c);
            } else {
                c->over = true;  // its make call still reads how it ended
                ++c;
            }
        }
    }
}

// Each ended make call that has got its call leaves: its call first settles the make calls in
// doubt of it, and then both are erased.
void CstaMakeCallBook::SettleEnded(Device& device, std::uint64_t now) {
    for (auto it = device.makeCalls.begin(); it != device.makeCalls.end();) {
        if (!it->ended || it->call == kNoCall) {
            ++it;
            continue;
        }
        const auto call = std::find_if(device.calls.begin(), device.calls.end(),
                                       [&](const NewCall& c) { return c.id == it->call; });
        // A call first seen before the make call in doubt was accepted cannot be its own: it
        // is the place's, and the doubt is over.
        // Otherwise it stands for the call of the oldest make call in doubt that could have
        // made it (places take calls oldest first, whichever place that one is in doubt of).
        const std::uint64_t firstSeen = call != device.calls.end() ? call->firstSeen : 0;
        // Suppose place 5 has ended and ticket 7, accepted at count 10, is in doubt of it. A call
        // first seen at 12 and given to 5 makes 7 placeServed, since that call could have been
        // 7's. A call first seen at 9 clears 7's doubt instead. A missing call gives firstSeen 0,
        // which neither branch takes.
        bool served = false;
        for (MakeCall& m : device.makeCalls) {
            if (m.ended || m.doubtOf == kNoTicket || m.placeServed) continue;
            if (m.doubtOf == it->ticket && firstSeen <= m.acceptedAt &&
                call != device.calls.end()) {
                m.doubtOf = kNoTicket;
            } else if (!served && firstSeen > m.acceptedAt) {
                m.placeServed = true;
                served = true;
            }
        }
        if (call != device.calls.end()) {
            if (!call->over) NoteGiven(call->id, now);
            device.calls.erase(call);
        }
        deviceOf_.erase(it->ticket);
        it = device.makeCalls.erase(it);
    }
}

void CstaMakeCallBook::Observe(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                               const std::uint8_t* data, std::uint16_t length) {
    const std::uint64_t now = Now();
    std::lock_guard<std::mutex> guard(lock_);
    // Counting the event before anything else gives a call first heard now a firstSeen above the
    // acceptedAt of every make call accepted so far.
    ++eventsSeen_;
    Expire(now);
    if (eventType == CtiEvento::CTI_EVT_REQUEST_FAILED) return;
    if (eventType == CtiEvento::CTI_EVT_CALL_CLEARED ||
        eventType == CtiEvento::CTI_EVT_CONNECTION_CLEARED) {
        CallOver(callId);
        return;
    }
    const auto d = devices_.find(device);
    if (eventType == CtiEvento::CTI_EVT_SERVICE_INITIATED) {
        const auto old = known_.find(callId);
        if (old != known_.end() && old->second.progressed &&
            (d == devices_.end() || FindCall(d->second, callId) == nullptr)) {
            // A new call under the id of one gone past its start: the old call's end was missed.
            CallOver(callId);
        }
    }
    Known& known = Heard(callId, now);
    // Any event other than SERVICE_INITIATED marks the id as past its start, so a later
    // SERVICE_INITIATED under that id can be told apart as a new call.
    if (eventType != CtiEvento::CTI_EVT_SERVICE_INITIATED) known.progressed = true;
    const std::uint64_t firstSeen = known.firstSeen;
    const bool given = known.given;
    // Only devices with a live or kept make call follow calls, and a call that has been given is
    // not followed again until its id is forgotten.
    if (d != devices_.end() && !given) {
        Device& dev = d->second;
        auto it = std::find_if(dev.calls.begin(), dev.calls.end(),
                               [&](const NewCall& c) { return c.id == callId; });
        if (it == dev.calls.end()) {
            if (dev.calls.size() == kCallsFollowed) {
                // The oldest call no make call holds makes room.
                const auto old =
                    std::find_if(dev.calls.begin(), dev.calls.end(),
                                 [](const NewCall& c) { return c.owner == kNoTicket; });
                if (old != dev.calls.end()) dev.calls.erase(old);
            }
            // When make calls hold all kCallsFollowed followed calls, the new call is not followed
            // and this event is lost for matching.
            if (dev.calls.size() < kCallsFollowed) {
                NewCall call;
                call.id = callId;
                call.firstSeen = firstSeen;
                dev.calls.push_back(call);
                it = std::prev(dev.calls.end());
            } else {
                it = dev.calls.end();
            }
        }
        if (it != dev.calls.end()) {
            switch (eventType) {
                case CtiEvento::CTI_EVT_SERVICE_INITIATED:
                    it->initiated = true;
                    break;
                case CtiEvento::CTI_EVT_PRIVATE_0:
                    it->setUp = true;
                    break;
                case CtiEvento::CTI_EVT_FAILED:
                    it->failed = true;
                    break;
                case CtiEvento::CTI_EVT_ORIGINATED: {
                    const CtiOriginatedEvent originated(data, length);
                    if (originated.complete && !it->originated) {
                        it->originated = true;
                        it->originatedCalled = originated.called;
                    }
                    break;
                }
                default:
                    break;
            }
            // Settling happens only when the event touched a followed call.
            Settle(d, now);
        }
    }
    // A failed call has ended once the make call it fails has been found.
    if (eventType == CtiEvento::CTI_EVT_FAILED) CallOver(callId);
}

// With a called number, the originated event's number decides once it has come; before that, a
// set-up or a failure fits. Without a called number, a call originated to some number declines,
// and initiation or failure fits. For example, a make call to 201 whose call originated to 202
// declines.
CstaMakeCallBook::Fit CstaMakeCallBook::FitOf(const MakeCall& makeCall, const NewCall& call) {
    if (!makeCall.called.empty()) {
        if (call.originated)
            return call.originatedCalled == makeCall.called ? Fit::kFits : Fit::kDeclines;
        return call.setUp || call.failed ? Fit::kFits : Fit::kUndecided;
    }
    if (call.originated && !call.originatedCalled.empty()) return Fit::kDeclines;
    return call.initiated || call.failed ? Fit::kFits : Fit::kUndecided;
}

// True for a make call in doubt whose place was served, when a later make call exists that is
// live, alike, in doubt of no one, not unknown, and accepted before call was first seen. The call
// could then belong to either one, so Resolve holds it back.
bool CstaMakeCallBook::Holds(const Device& device, const MakeCall& makeCall, const NewCall& call) {
    if (makeCall.doubtOf == kNoTicket || !makeCall.placeServed) return false;
    bool later = false;
    for (const MakeCall& m : device.makeCalls) {
        if (m.ticket == makeCall.ticket) {
            later = true;
        } else if (later && !m.ended && m.doubtOf == kNoTicket && !m.unknown &&
                   Alike(m, makeCall) && m.acceptedAt < call.firstSeen) {
            return true;
        }
    }
    return false;
}

void CstaMakeCallBook::Give(MakeCall& makeCall, NewCall& call) {
    makeCall.call = call.id;
    call.owner = makeCall.ticket;
}

// Each unowned call that is not over, in following order, goes to the first make call in
// acceptance order that was accepted before the call and does not decline it, and only if the call
// fits. An undecided fit stops the search, so no later make call takes the call early.
void CstaMakeCallBook::Resolve(Device& device) {
    // A call given may free a later make call for an earlier call: go round until none moves.
    for (bool moved = true; moved;) {
        moved = false;
        NewCall* held = nullptr;  // the call held by the make call in doubt, if any
        for (NewCall& call : device.calls) {
            if (call.owner != kNoTicket || call.over) continue;
            for (MakeCall& makeCall : device.makeCalls) {
                if (makeCall.call != kNoCall || makeCall.resigned ||
                    call.firstSeen <= makeCall.acceptedAt) {
                    continue;
                }
                const Fit fit = FitOf(makeCall, call);
                if (fit == Fit::kDeclines) continue;
                if (fit == Fit::kFits && Holds(device, makeCall, call)) {
                    // The first such call is held and the scan moves to the next call; a second
                    // such call then makes the holder take the held one.
                    if (held == nullptr) {
                        held = &call;
                        break;
                    }
                    // Two calls where one was awaited: one is the place's late call, and the
                    // later make calls accepted before this one came cannot tell theirs.
                    Give(makeCall, *held);
                    bool later = false;
                    for (MakeCall& m : device.makeCalls) {
                        if (m.ticket == makeCall.ticket) {
                            later = true;
                        } else if (later && !m.ended && m.doubtOf == kNoTicket &&
                                   Alike(m, makeCall) && m.acceptedAt < call.firstSeen) {
                            m.unknown = true;
                        }
                    }
                    moved = true;
                    break;
                }
                if (fit == Fit::kFits) {
                    Give(makeCall, call);
                    moved = true;
                }
                break;
            }
            // After a give while a call is held, the pass restarts with held cleared; other gives
            // let the pass go on, and the loop runs again.
            if (moved && held != nullptr) break;  // start again: the holder has its call
        }
    }
}

const CstaMakeCallBook::NewCall* CstaMakeCallBook::FindCall(const Device& device,
                                                            std::uint32_t callId) {
    for (const NewCall& call : device.calls) {
        if (call.id == callId) return &call;
    }
    return nullptr;
}

// Sets *device only when the make call is found.
const CstaMakeCallBook::MakeCall* CstaMakeCallBook::Find(Ticket ticket,
                                                         const Device** device) const {
    const auto where = deviceOf_.find(ticket);
    if (where == deviceOf_.end()) return nullptr;
    const auto d = devices_.find(where->second);
    if (d == devices_.end()) return nullptr;
    for (const MakeCall& makeCall : d->second.makeCalls) {
        if (makeCall.ticket == ticket) {
            *device = &d->second;
            return &makeCall;
        }
    }
    return nullptr;
}

CstaMakeCallBook::Verdict CstaMakeCallBook::TimeUp(Ticket ticket) {
    const std::uint64_t now = Now();
    {
        // The lock is released before VerdictOf, which takes lock_ itself and would block on this
        // non-recursive mutex.
        std::lock_guard<std::mutex> guard(lock_);
        Expire(now);
        const auto where = deviceOf_.find(ticket);
        const auto d = where == deviceOf_.end() ? devices_.end() : devices_.find(where->second);
        if (d != devices_.end()) {
            Device& device = d->second;
            const auto it = std::find_if(device.makeCalls.begin(), device.makeCalls.end(),
                                         [&](const MakeCall& m) { return m.ticket == ticket; });
            bool moved = false;
            // Only make calls before the timed-out one are checked, and none when the timed-out
            // one already has a call. An earlier alike make call in doubt, whose place was served
            // and which would still hold a call first seen after this one was accepted, resigns
            // and frees its place, so Settle may give that call to a later make call.
            for (auto m = device.makeCalls.begin(); it != device.makeCalls.end() && m != it; ++m) {
                if (m->ended || m->resigned || m->doubtOf == kNoTicket || !m->placeServed ||
                    m->call != kNoCall || !Alike(*m, *it) || it->call != kNoCall) {
                    continue;
                }
                const bool holds =
                    std::any_of(device.calls.begin(), device.calls.end(), [&](const NewCall& c) {
                        return c.owner == kNoTicket && !c.over && c.firstSeen > it->acceptedAt &&
                               FitOf(*m, c) == Fit::kFits && Holds(device, *m, c);
                    });
                if (!holds) continue;
                m->resigned = true;
                ReleasePlace(device, m->doubtOf);
                moved = true;
            }
            if (moved) Settle(d, now);
        }
    }
    return VerdictOf(ticket);
}

CstaMakeCallBook::Verdict CstaMakeCallBook::VerdictOf(Ticket ticket) const {
    std::lock_guard<std::mutex> guard(lock_);
    Verdict verdict;
    const Device* device = nullptr;
    const MakeCall* makeCall = Find(ticket, &device);
    // An unknown ticket, a make call still without a call, or a call no longer followed returns a
    // default Verdict.
    if (makeCall == nullptr) return verdict;
    // A make call marked unknown or resigned, or one in doubt that has got a call, cannot tell
    // whether the call is its own.
    if (makeCall->unknown || makeCall->resigned ||
        (makeCall->doubtOf != kNoTicket && makeCall->call != kNoCall)) {
        verdict.outcome = Outcome::kUnknown;
        return verdict;
    }
    if (makeCall->call == kNoCall) return verdict;
    const NewCall* call = FindCall(*device, makeCall->call);
    if (call == nullptr) return verdict;
    verdict.call = call->id;
    if (call->failed) {
        verdict.outcome = Outcome::kFailed;
    } else if (makeCall->called.empty() ? call->initiated : call->setUp) {
        verdict.outcome = Outcome::kResult;
    }
    return verdict;
}

// Tells whether callId's events belong to ticket. They do when callId is the ticket's own call, or
// when it is an unowned followed call for which ticket is the first make call that Resolve would
// try, by the same order and skips.
bool CstaMakeCallBook::Concerns(Ticket ticket, std::uint32_t callId) const {
    std::lock_guard<std::mutex> guard(lock_);
    const Device* device = nullptr;
    const MakeCall* makeCall = Find(ticket, &device);
    if (makeCall == nullptr) return false;
    if (makeCall->call != kNoCall) return makeCall->call == callId;
    const NewCall* call = FindCall(*device, callId);
    if (call == nullptr || call->owner != kNoTicket) return false;
    for (const MakeCall& other : device->makeCalls) {
        if (other.call != kNoCall || other.resigned || call->firstSeen <= other.acceptedAt)
            continue;
        if (FitOf(other, *call) == Fit::kDeclines) continue;
        return other.ticket == ticket;
    }
    return false;
}

std::size_t CstaMakeCallBook::Waiting() const {
    return CountMakeCalls(false);
}

std::size_t CstaMakeCallBook::Kept() const {
    return CountMakeCalls(true);
}

// ended selects kept (true) or waiting (false) make calls across all devices.
std::size_t CstaMakeCallBook::CountMakeCalls(bool ended) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t count = 0;
    for (const auto& [number, device] : devices_) {
        for (const MakeCall& makeCall : device.makeCalls)
            count += makeCall.ended == ended ? 1 : 0;
    }
    return count;
}

std::size_t CstaMakeCallBook::CallsRemembered() const {
    std::lock_guard<std::mutex> guard(lock_);
    return known_.size();
}

std::size_t CstaMakeCallBook::CallsFollowed() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t followed = 0;
    for (const auto& [number, device] : devices_)
        followed += device.calls.size();
    return followed;
}

bool CstaMakeCallBook::WasGiven(std::uint32_t callId) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto known = known_.find(callId);
    return known != known_.end() && known->second.given;
}
