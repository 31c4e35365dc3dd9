/*
 * Queues each caller's make call requests and matches the calls the exchange reports on a device
 * to the requests sent from it. Only one request per called number is at the exchange at a time,
 * and a request without a number goes alone. An entry moves from waiting to its turn (Ask,
 * PassTurn, TakeTurn) to sent, stamped with the count of events seen so far. Accepted moves its
 * claim to the device the exchange names, Observe follows new calls there, Settle gives each call
 * to the one claim it can belong to, and VerdictOf and Concerns read the result. Leave ends an
 * entry; one sent without a call can stay owed for the window to absorb its late call, and GiveUp
 * marks the calls an abandoned owed entry could have had as doubtful. One mutex guards all state:
 * the clock is read before it is taken, and wake callbacks run while it is held.
 */
#include "Aplicativos/Interfaces/Csta/CstaMakeCallGate.h"

#include <algorithm>
#include <chrono>

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiEventRecords.h"

CstaMakeCallGate::CstaMakeCallGate() : CstaMakeCallGate(Settings{}) {}

// windowMs_ starts from the settings; Leave reads it only when an entry leaves, so SetWindowMs
// affects only entries leaving afterwards.
CstaMakeCallGate::CstaMakeCallGate(Settings settings)
    : settings_(std::move(settings)), windowMs_(settings_.windowMs) {}

void CstaMakeCallGate::SetWindowMs(std::uint32_t ms) {
    std::lock_guard<std::mutex> guard(lock_);
    windowMs_ = ms;
}

std::uint64_t CstaMakeCallGate::Now() const {
    // A clock supplied in the settings replaces the steady clock, so tests can move time
    // themselves.
    if (settings_.clockMs) return settings_.clockMs();
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---------------------------------------------------------------- turns

CstaMakeCallGate::Turn CstaMakeCallGate::Ask(const Request& request,
                                             std::function<void(Ticket)> wake, Ticket* ticket) {
    // The clock is read before the mutex is taken, so a supplied clock never runs under the lock.
    const std::uint64_t now = Now();
    std::lock_guard<std::mutex> guard(lock_);
    Expire(now);
    *ticket = kNoTicket;
    // A caller with an owed entry for the same called number is refused and left with kNoTicket,
    // since that entry's late call would fit the new request just as well.
    if (OwedFor(request.caller, request.called)) {
        ++refusals_;
        return Turn::kRefused;
    }
    Entry& entry = entries_[++nextTicket_];
    entry.ticket = nextTicket_;
    entry.caller = request.caller;
    entry.called = request.called;
    entry.device = request.device;
    entry.wake = std::move(wake);
    *ticket = entry.ticket;
    callers_[request.caller].waiting.push_back(entry.ticket);
    // The asker is named as the exception so its own wake is not called; a turn given here is
    // taken at once below instead of through TakeTurn.
    PassTurn(request.caller, entry.ticket);
    if (entry.state == State::kWaiting) return Turn::kWait;
    entry.state = State::kSent;
    // sentAt is a count of events, not a time: with sentAt 5, a call first seen on the next event
    // gets firstSeen 6 and may be this entry's, while one first seen at 5 never is.
    entry.sentAt = eventsSeen_;
    AddClaim(entry);
    return Turn::kGo;
}

// Called by a woken entry to send its request; false when the entry has left or has no pending
// turn, for example when it was already sent.
bool CstaMakeCallGate::TakeTurn(Ticket ticket) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = entries_.find(ticket);
    if (it == entries_.end() || it->second.state != State::kTurn) return false;
    it->second.state = State::kSent;
    it->second.sentAt = eventsSeen_;
    AddClaim(it->second);
    return true;
}

// The empty called number matches only another owed entry without a number.
bool CstaMakeCallGate::OwedFor(const std::string& caller, const std::string& called) const {
    const auto c = callers_.find(caller);
    if (c == callers_.end()) return false;
    return std::any_of(c->second.owed.begin(), c->second.owed.end(),
                       [&](Ticket t) { return entries_.at(t).called == called; });
}

// Gives turns in queue order. Example: holders {"100"}, waiting ["100","200","","300"]: "100" is
// skipped as busy, "200" gets its turn, and "" stops the walk because the device is busy, so "300"
// waits behind it.
void CstaMakeCallGate::PassTurn(const std::string& name, Ticket except) {
    const auto c = callers_.find(name);
    if (c == callers_.end()) return;
    Caller& caller = c->second;
    // The numbers at the exchange; one without a called number holds the device alone.
    std::vector<std::string> busy;
    bool alone = false;
    // A holder without a called number blocks every waiting entry of this caller until it leaves.
    for (const Ticket t : caller.holders) {
        busy.push_back(entries_.at(t).called);
        alone = alone || busy.back().empty();
    }
    for (auto w = caller.waiting.begin(); w != caller.waiting.end() && !alone;) {
        Entry& entry = entries_.at(*w);
        if (OwedFor(name, entry.called) ||
            std::find(busy.begin(), busy.end(), entry.called) != busy.end()) {
            ++w;  // after its number's owed call or the one at the exchange; others may pass
            continue;
        }
        if (entry.called.empty() && !busy.empty()) break;  // waits for the device, first in line
        // The entry now holds its number, so a later waiting entry with the same number is skipped
        // in this same walk.
        caller.holders.push_back(entry.ticket);
        busy.push_back(entry.called);
        alone = entry.called.empty();
        w = caller.waiting.erase(w);
        entry.state = State::kTurn;
        // The wake callback runs with the mutex held; it must not call back into the gate on this
        // thread.
        if (entry.ticket != except && entry.wake) entry.wake(entry.ticket);
    }
    // The caller's record is dropped once it holds, waits for and owes nothing.
    if (caller.holders.empty() && caller.waiting.empty() && caller.owed.empty()) callers_.erase(c);
}

void CstaMakeCallGate::AddClaim(Entry& entry) {
    // An entry without a device claims nothing, and so matches no call until Accepted names one.
    if (entry.device != kNoDevice) devices_[entry.device].claims.push_back(entry.ticket);
}

void CstaMakeCallGate::Accepted(Ticket ticket, std::uint16_t device) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = entries_.find(ticket);
    // Nothing changes when the device is the same or the entry is neither sent nor owed.
    if (it == entries_.end() || it->second.device == device ||
        (it->second.state != State::kSent && it->second.state != State::kOwed))
        return;
    // The exchange reports the call on another device than the calling device: what that one
    // seemed to hold was not this make call's.
    Entry& entry = it->second;
    const std::uint16_t before = entry.device;
    if (before != kNoDevice) {
        Device& old = devices_[before];
        old.claims.erase(std::remove(old.claims.begin(), old.claims.end(), ticket),
                         old.claims.end());
        // A call it held on the old device is released there and no longer counted as given, so
        // Settle may offer it to another claim.
        if (entry.call != kNoCall) {
            if (NewCall* call = FindCall(before, entry.call, true)) call->owner = kNoTicket;
            const auto known = known_.find(entry.call);
            if (known != known_.end()) known->second.given = false;
            entry.call = kNoCall;
        }
        // The old device, with the calls followed on it, is forgotten once no claim is left there.
        if (old.claims.empty()) devices_.erase(before);
    }
    entry.device = device;
    AddClaim(entry);
    // Both devices are settled with waking, since claims changed on each.
    if (before != kNoDevice) Settle(before, true);
    Settle(device, true);
}

// ---------------------------------------------------------------- leaving

std::uint32_t CstaMakeCallGate::WindowMs() {
    std::lock_guard<std::mutex> guard(lock_);
    return windowMs_;
}

// Returns whether the ticket still stands as an owed entry after this call; false means it is
// gone.
bool CstaMakeCallGate::Leave(Ticket ticket, Ending ending) {
    const std::uint64_t now = Now();
    std::lock_guard<std::mutex> guard(lock_);
    Expire(now);
    const auto it = entries_.find(ticket);
    if (it == entries_.end()) return false;
    Entry& entry = it->second;
    const std::string caller = entry.caller;
    if (entry.state == State::kOwed) {
        switch (ending) {
            // A keeper that goes hands the window to the clock by queuing its deadline; one that
            // was never kept is already queued.
            case Ending::kCallMayCome:
                // Its keeper is gone: the clock ends the window.
                if (entry.kept) owedOrder_.emplace_back(entry.owedUntilMs, ticket);
                entry.kept = false;
                return true;
            // A keeper renewing its hold changes nothing: the deadline stays as it was.
            case Ending::kKeeping:
                return true;
            case Ending::kNoCall:
            case Ending::kWindowOver:
                // No call comes after all, or it counts as never coming.
                GiveUp(it);
                return false;
        }
    }
    Caller& turns = callers_[caller];
    // A waiting entry was never sent, so no call can come for it; its leaving may unblock a
    // request queued behind it.
    if (entry.state == State::kWaiting) {
        turns.waiting.erase(std::find(turns.waiting.begin(), turns.waiting.end(), ticket));
        Erase(it);
        PassTurn(caller);
        return false;
    }
    turns.holders.erase(std::remove(turns.holders.begin(), turns.holders.end(), ticket),
                        turns.holders.end());
    const bool mayCome = ending == Ending::kCallMayCome || ending == Ending::kKeeping;
    // Only a sent entry without a call becomes owed; a window of 0 turns this off, and an entry
    // that had its turn but was never sent just goes.
    if (entry.state == State::kSent && entry.call == kNoCall && mayCome && windowMs_ != 0) {
        entry.state = State::kOwed;
        // Example: now 1000 with a window of 8000 gives owedUntilMs 9000, checked by Expire.
        entry.owedUntilMs = now + windowMs_;
        entry.kept = ending == Ending::kKeeping;
        entry.wake = nullptr;
        // Being listed as owed makes OwedFor refuse, and PassTurn hold back, this caller's
        // requests to the same number until the entry goes.
        turns.owed.push_back(ticket);
        owedOrder_.emplace_back(entry.owedUntilMs, ticket);
        if (entry.device != kNoDevice) {
            // Beyond the bound, the device's oldest owed call counts as never coming.
            const Device& device = devices_[entry.device];
            const auto owed =
                std::count_if(device.claims.begin(), device.claims.end(),
                              [&](Ticket t) { return entries_.at(t).state == State::kOwed; });
            // Claims are kept in order of adding, so the first owed claim found is the oldest and
            // is the one given up.
            if (static_cast<std::size_t>(owed) > kOwedPerDevice) {
                GiveUp(entries_.find(
                    *std::find_if(device.claims.begin(), device.claims.end(),
                                  [&](Ticket t) { return entries_.at(t).state == State::kOwed; })));
            }
        }
        PassTurn(caller);
        // The bound may have given up this very entry, so its presence is checked again.
        return entries_.count(ticket) != 0;
    }
    const std::uint16_t device = entry.device;
    // An entry with its call, or with no call to come, leaves; its claim no longer competes, so
    // the device is settled again.
    Erase(it);
    if (device != kNoDevice) Settle(device, true);
    PassTurn(caller);
    return false;
}

// Callers remove the entry from its caller's waiting and holders lists first; here it leaves the
// owed list, its device's claims and the calls it held.
void CstaMakeCallGate::Erase(std::map<Ticket, Entry>::iterator it) {
    Entry& entry = it->second;
    const auto c = callers_.find(entry.caller);
    if (c != callers_.end()) {
        auto& owed = c->second.owed;
        owed.erase(std::remove(owed.begin(), owed.end(), entry.ticket), owed.end());
    }
    const auto d = devices_.find(entry.device);
    if (d != devices_.end()) {
        Device& device = d->second;
        device.claims.erase(std::remove(device.claims.begin(), device.claims.end(), entry.ticket),
                            device.claims.end());
        // Its call stays given (remembered until it ends), no longer followed.
        device.calls.erase(
            std::remove_if(device.calls.begin(), device.calls.end(),
                           [&](const NewCall& call) { return call.owner == entry.ticket; }),
            device.calls.end());
        // Without a claim, the calls followed there can be nobody's: a later make call's
        // request goes after their first event.
        if (device.claims.empty()) devices_.erase(d);
    }
    // The map entry is erased last because entry refers into it.
    entries_.erase(it);
}

void CstaMakeCallGate::Expire(std::uint64_t now) {
    // heardOrder_ is kept in order of last hearing, so the first call not yet quiet ends the
    // sweep.
    while (!heardOrder_.empty()) {
        const auto known = known_.find(heardOrder_.front());
        if (now - known->second.heardAtMs < settings_.callQuietMs) break;
        known_.erase(known);
        heardOrder_.pop_front();
    }
    // An ended call is kept kEndedKeptMs so that its late events are dropped by Observe instead of
    // being followed as a new call.
    while (!endedOrder_.empty() && endedOrder_.front().first + kEndedKeptMs <= now) {
        const auto known = known_.find(endedOrder_.front().second);
        endedOrder_.pop_front();
        if (known == known_.end() || !known->second.ended) continue;  // its id began anew
        heardOrder_.erase(known->second.age);
        known_.erase(known);
    }
    // Owed entries past their deadline count as never answered and are given up, unless a keeper
    // still holds them.
    while (!owedOrder_.empty() && owedOrder_.front().first <= now) {
        const Ticket ticket = owedOrder_.front().second;
        owedOrder_.pop_front();
        const auto it = entries_.find(ticket);
        if (it == entries_.end() || it->second.state != State::kOwed) continue;  // it came
        if (it->second.kept) continue;  // its keeper ends it (or, gone, hands it to the clock)
        GiveUp(it);
    }
}

// Any call on the device that is unowned, first seen after this entry was sent and fitting it
// could be its late call. Its number is recorded in that call's doubts, so no other claim takes it
// until later events rule the number out. Then the entry is erased.
void CstaMakeCallGate::GiveUp(std::map<Ticket, Entry>::iterator it) {
    const Entry& owed = it->second;
    const std::string caller = owed.caller;
    const std::uint16_t device = owed.device;
    const auto d = devices_.find(device);
    if (d != devices_.end()) {
        for (NewCall& call : d->second.calls) {
            if (call.owner == kNoTicket && call.firstSeen > owed.sentAt &&
                FitOf(owed, call) == Fit::kFits)
                call.doubts.push_back(owed.called);
        }
    }
    Erase(it);
    if (device != kNoDevice) Settle(device, true);
    PassTurn(caller);
}

// ---------------------------------------------------------------- calls

CstaMakeCallGate::Known& CstaMakeCallGate::Heard(std::uint32_t callId, std::uint64_t now) {
    auto known = known_.find(callId);
    if (known == known_.end()) {
        known = known_.emplace(callId, Known{}).first;
        // firstSeen is the event counter at the call's first event, compared against each entry's
        // sentAt.
        known->second.firstSeen = eventsSeen_;
        heardOrder_.push_back(callId);
        known->second.age = std::prev(heardOrder_.end());
        // Beyond kCallsRemembered the call heard of longest ago is dropped; the new one is at the
        // back, so it is never the one dropped.
        if (known_.size() > kCallsRemembered) {
            known_.erase(heardOrder_.front());
            heardOrder_.pop_front();
        }
    } else {
        // Moving the call to the back keeps heardOrder_ sorted by last hearing, which Expire
        // relies on.
        heardOrder_.splice(heardOrder_.end(), heardOrder_, known->second.age);
    }
    known->second.heardAtMs = now;
    return known->second;
}

void CstaMakeCallGate::CallOver(std::uint32_t callId, std::uint64_t now) {
    Known& known = Heard(callId, now);
    // The end is queued only once, even when several cleared events arrive for one call.
    if (!known.ended) endedOrder_.emplace_back(now, callId);
    known.ended = true;
    EndRecords(callId);
}

void CstaMakeCallGate::Forget(std::uint32_t callId) {
    const auto known = known_.find(callId);
    if (known == known_.end()) return;
    // The stored list position lets the id leave heardOrder_ without a search.
    heardOrder_.erase(known->second.age);
    known_.erase(known);
    EndRecords(callId);
}

// Runs on every device, since the same call id may be followed on more than one.
void CstaMakeCallGate::EndRecords(std::uint32_t callId) {
    for (auto& [number, device] : devices_) {
        for (auto c = device.calls.begin(); c != device.calls.end();) {
            if (c->id != callId || c->over) {
                ++c;
            } else if (c->owner == kNoTicket) {
                // An unowned record is dropped outright: no make call reads it.
                c = device.calls.erase(c);
            } else {
                c->over = true;  // its make call still reads how it ended
                ++c;
            }
        }
    }
}

CstaMakeCallGate::NewCall* CstaMakeCallGate::FindCall(std::uint16_t device, std::uint32_t callId,
                                                      bool ended) {
    const auto d = devices_.find(device);
    if (d == devices_.end()) return nullptr;
    for (NewCall& call : d->second.calls) {
        // With ended false, records already over are skipped, so a reused id gets a fresh record.
        if (call.id == callId && (ended || !call.over)) return &call;
    }
    return nullptr;
}

void CstaMakeCallGate::Observe(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                               const std::uint8_t* data, std::uint16_t length) {
    const std::uint64_t now = Now();
    std::lock_guard<std::mutex> guard(lock_);
    // The counter rises before anything else, so this event's calls have firstSeen above the
    // sentAt of every entry sent earlier.
    ++eventsSeen_;
    Expire(now);
    // A failed request names no call to follow.
    if (eventType == CtiEvento::CTI_EVT_REQUEST_FAILED) return;
    if (eventType == CtiEvento::CTI_EVT_CALL_CLEARED ||
        eventType == CtiEvento::CTI_EVT_CONNECTION_CLEARED) {
        CallOver(callId, now);
        return;
    }
    if (eventType == CtiEvento::CTI_EVT_SERVICE_INITIATED) {
        const auto old = known_.find(callId);
        // A service initiated event for an ended call, or for one already past its start and not
        // followed here, is taken as a new call under a reused id, so the old memory is dropped
        // first.
        if (old != known_.end() && (old->second.ended || (old->second.progressed &&
                                                          FindCall(device, callId) == nullptr))) {
            // A new call under the id of one that has ended, or gone past its start (its end
            // was missed).
            Forget(callId);
        }
    }
    Known& known = Heard(callId, now);
    if (known.ended) return;  // an event of a call that has ended
    // Marks the call as past its start, which makes a later service initiated event for it start
    // afresh.
    if (eventType != CtiEvento::CTI_EVT_SERVICE_INITIATED) known.progressed = true;
    NewCall* call = FindCall(device, callId);
    const auto d = devices_.find(device);
    // A call is followed only on a device where some entry has a claim, and never once it has been
    // given.
    if (call == nullptr && d != devices_.end() && !known.given) {
        std::vector<NewCall>& calls = d->second.calls;
        // When the list is full, the oldest unowned call makes room; if every followed call is
        // owned, the new call is not followed.
        if (calls.size() >= kCallsFollowed) {
            // The oldest call nobody holds makes room.
            const auto old = std::find_if(calls.begin(), calls.end(),
                                          [](const NewCall& c) { return c.owner == kNoTicket; });
            if (old != calls.end()) calls.erase(old);
        }
        if (calls.size() < kCallsFollowed) {
            NewCall fresh;
            fresh.id = callId;
            fresh.firstSeen = known.firstSeen;
            calls.push_back(fresh);
            call = &calls.back();
        }
    }
    if (call != nullptr) {
        switch (eventType) {
            case CtiEvento::CTI_EVT_SERVICE_INITIATED:
                call->initiated = true;
                break;
            case CtiEvento::CTI_EVT_PRIVATE_0:
                call->setUp = true;
                break;
            case CtiEvento::CTI_EVT_FAILED:
                call->failed = true;
                break;
            case CtiEvento::CTI_EVT_ORIGINATED: {
                const CtiOriginatedEvent originated(data, length);
                // Only the first complete originated event sets the number; later ones do not
                // change it.
                if (originated.complete && !call->originated) {
                    call->originated = true;
                    call->originatedCalled = originated.called;
                }
                break;
            }
            default:
                break;
        }
        // The make call that gets its call hears of it by this very event.
        Settle(device, false);
    }
    // A failed call has ended once the make call it fails has been found.
    if (eventType == CtiEvento::CTI_EVT_FAILED) CallOver(callId, now);
}

// With a number, an originated "100" fits a request for "100" and rules out one for "101"; without
// an originated event, set up or failed fits. Without a number, any originated number rules it
// out.
CstaMakeCallGate::Fit CstaMakeCallGate::FitOf(const std::string& called, const NewCall& call) {
    if (!called.empty()) {
        if (call.originated) return call.originatedCalled == called ? Fit::kFits : Fit::kRulesOut;
        return call.setUp || call.failed ? Fit::kFits : Fit::kUndecided;
    }
    if (call.originated && !call.originatedCalled.empty()) return Fit::kRulesOut;
    return call.initiated || call.failed ? Fit::kFits : Fit::kUndecided;
}

// A call stays doubtful while any given-up owed number recorded on it is not ruled out by the
// call's events.
bool CstaMakeCallGate::Doubtful(const NewCall& call) {
    return std::any_of(call.doubts.begin(), call.doubts.end(), [&](const std::string& called) {
        return FitOf(called, call) != Fit::kRulesOut;
    });
}

bool CstaMakeCallGate::Claims(const Entry& entry) {
    // A sent entry stops claiming once it holds a call; an owed entry claims until its late call
    // comes or it is given up.
    return entry.state == State::kOwed || (entry.state == State::kSent && entry.call == kNoCall);
}

// Repeats until nothing moves, since a call given to one claim can leave another call with a
// single candidate; each move restarts the scan, as erasing invalidates the iterators.
void CstaMakeCallGate::Settle(std::uint16_t number, bool wake) {
    for (bool moved = true; moved;) {
        moved = false;
        const auto d = devices_.find(number);
        if (d == devices_.end()) return;
        Device& device = d->second;
        for (auto c = device.calls.begin(); c != device.calls.end(); ++c) {
            if (c->owner != kNoTicket || c->over || Doubtful(*c)) continue;
            // The make calls this call may be: waiting for a call here since before it was first
            // seen, and not ruled out by its events.
            Entry* only = nullptr;
            int candidates = 0;
            bool fits = false;
            // Example: claims for "100" and "200", both sent before call X. An originated "100"
            // rules out "200", so X goes to the "100" claim. A call only set up fits both and
            // waits.
            for (const Ticket t : device.claims) {
                Entry& entry = entries_.at(t);
                if (!Claims(entry) || c->firstSeen <= entry.sentAt) continue;
                const Fit fit = FitOf(entry, *c);
                if (fit == Fit::kRulesOut) continue;
                ++candidates;
                only = &entry;
                fits = fit == Fit::kFits;
            }
            // With exactly one candidate, fits is that candidate's own fit; two or more candidates
            // leave the call for later events.
            if (candidates != 1 || !fits) continue;
            const auto known = known_.find(c->id);
            // Marked as given even when an owed entry takes it, so its later events are not
            // followed again.
            if (known != known_.end()) known->second.given = true;
            if (only->state == State::kSent) {
                only->call = c->id;
                c->owner = only->ticket;
                if (wake && only->wake) only->wake(only->ticket);
            } else {
                // The owed call has come: the make call it was owed to is done with.
                const std::string caller = only->caller;
                // The call record is dropped before Erase, which may forget the whole device.
                device.calls.erase(c);
                Erase(entries_.find(only->ticket));
                PassTurn(caller);
            }
            moved = true;
            break;
        }
    }
}

// ---------------------------------------------------------------- verdicts

CstaMakeCallGate::Verdict CstaMakeCallGate::VerdictOf(Ticket ticket) {
    // Stays pending until the entry is sent with a call whose completing event has come; the
    // record is read even after the call is over.
    const std::uint64_t now = Now();
    std::lock_guard<std::mutex> guard(lock_);
    Expire(now);
    Verdict verdict;
    const auto it = entries_.find(ticket);
    if (it == entries_.end() || it->second.state != State::kSent || it->second.call == kNoCall)
        return verdict;
    const Entry& entry = it->second;
    const NewCall* call = FindCall(entry.device, entry.call, true);
    if (call == nullptr) return verdict;
    // Failure takes precedence, even after a completing event.
    if (call->failed) {
        verdict.outcome = Outcome::kFailed;
    } else if (entry.called.empty() ? call->initiated : call->setUp) {
        verdict.outcome = Outcome::kResult;
    } else {
        return verdict;  // its completing event has not come
    }
    verdict.call = call->id;
    return verdict;
}

bool CstaMakeCallGate::Concerns(Ticket ticket, std::uint32_t callId) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = entries_.find(ticket);
    if (it == entries_.end() || it->second.state != State::kSent) return false;
    const Entry& entry = it->second;
    // An entry holding a call is concerned only with that call's events.
    if (entry.call != kNoCall) return entry.call == callId;
    const NewCall* call = FindCall(entry.device, callId);
    // Without a call, an event concerns the entry when its call is one Settle could still give it:
    // followed, unowned, live, not doubtful, first seen after sending and not ruled out.
    return call != nullptr && call->owner == kNoTicket && !call->over && !Doubtful(*call) &&
           call->firstSeen > entry.sentAt && FitOf(entry, *call) != Fit::kRulesOut;
}

// ---------------------------------------------------------------- counts

std::size_t CstaMakeCallGate::Waiting() {
    // Entries with a turn not yet taken are counted as waiting too.
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) {
            return e.second.state == State::kWaiting || e.second.state == State::kTurn;
        }));
}

std::size_t CstaMakeCallGate::AtExchange() {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [](const auto& e) { return e.second.state == State::kSent; }));
}

std::size_t CstaMakeCallGate::Owed() {
    // Expired owed entries are given up first, so the count leaves them out.
    const std::uint64_t now = Now();
    std::lock_guard<std::mutex> guard(lock_);
    Expire(now);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [](const auto& e) { return e.second.state == State::kOwed; }));
}

std::size_t CstaMakeCallGate::CallsRemembered() {
    std::lock_guard<std::mutex> guard(lock_);
    return known_.size();
}

std::size_t CstaMakeCallGate::CallsFollowed() {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t followed = 0;
    for (const auto& [number, device] : devices_)
        followed += device.calls.size();
    return followed;
}

std::uint64_t CstaMakeCallGate::Refusals() {
    std::lock_guard<std::mutex> guard(lock_);
    return refusals_;
}
