#include "Aplicativos/Interfaces/Csta/CstaMakeCallBook.h"

#include <algorithm>

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiEventRecords.h"

CstaMakeCallBook::Ticket CstaMakeCallBook::Accepted(std::uint16_t device,
                                                    const std::string& called) {
    std::lock_guard<std::mutex> guard(lock_);
    MakeCall makeCall;
    makeCall.ticket = ++nextTicket_;
    makeCall.called = called;
    makeCall.acceptedAt = eventsSeen_;
    devices_[device].makeCalls.push_back(makeCall);
    deviceOf_[makeCall.ticket] = device;
    return makeCall.ticket;
}

void CstaMakeCallBook::Remove(Ticket ticket) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto where = deviceOf_.find(ticket);
    if (where == deviceOf_.end()) return;
    const auto d = devices_.find(where->second);
    deviceOf_.erase(where);
    if (d == devices_.end()) return;
    Device& device = d->second;
    for (auto it = device.makeCalls.begin(); it != device.makeCalls.end(); ++it) {
        if (it->ticket != ticket) continue;
        if (it->call != kNoCall) {
            NoteGiven(it->call);
            device.calls.erase(std::remove_if(device.calls.begin(), device.calls.end(),
                                              [&](const NewCall& c) { return c.id == it->call; }),
                               device.calls.end());
        }
        device.makeCalls.erase(it);
        break;
    }
    if (device.makeCalls.empty()) {
        devices_.erase(d);  // the calls followed for it are no one's now
    } else {
        Resolve(device);
    }
}

void CstaMakeCallBook::NoteGiven(std::uint32_t callId) {
    if (!given_.insert(callId).second) return;
    givenOrder_.push_back(callId);
    if (givenOrder_.size() > kCallsGivenKept) {
        given_.erase(givenOrder_.front());
        givenOrder_.pop_front();
    }
}

std::uint64_t CstaMakeCallBook::FirstSeen(std::uint32_t callId) {
    const auto known = firstSeen_.find(callId);
    if (known != firstSeen_.end()) return known->second;
    firstSeen_.emplace(callId, eventsSeen_);
    seenOrder_.push_back(callId);
    if (seenOrder_.size() > kCallsRemembered) {
        firstSeen_.erase(seenOrder_.front());
        seenOrder_.pop_front();
    }
    return eventsSeen_;
}

void CstaMakeCallBook::Observe(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                               const std::uint8_t* data, std::uint16_t length) {
    std::lock_guard<std::mutex> guard(lock_);
    ++eventsSeen_;
    if (eventType == CtiEvento::CTI_EVT_REQUEST_FAILED) return;
    const std::uint64_t firstSeen = FirstSeen(callId);
    const auto d = devices_.find(device);
    if (d == devices_.end() || given_.count(callId) != 0) return;
    Device& dev = d->second;
    auto it = std::find_if(dev.calls.begin(), dev.calls.end(),
                           [&](const NewCall& c) { return c.id == callId; });
    if (it == dev.calls.end()) {
        if (dev.calls.size() == kCallsFollowed) {
            // The oldest call no make call holds makes room.
            const auto old = std::find_if(dev.calls.begin(), dev.calls.end(),
                                          [](const NewCall& c) { return c.owner == kNoTicket; });
            if (old == dev.calls.end()) return;
            dev.calls.erase(old);
        }
        NewCall call;
        call.id = callId;
        call.firstSeen = firstSeen;
        dev.calls.push_back(call);
        it = std::prev(dev.calls.end());
    }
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
    Resolve(dev);
}

CstaMakeCallBook::Fit CstaMakeCallBook::FitOf(const MakeCall& makeCall, const NewCall& call) {
    if (!makeCall.called.empty()) {
        if (call.originated)
            return call.originatedCalled == makeCall.called ? Fit::kFits : Fit::kDeclines;
        return call.setUp || call.failed ? Fit::kFits : Fit::kUndecided;
    }
    if (call.originated && !call.originatedCalled.empty()) return Fit::kDeclines;
    return call.initiated || call.failed ? Fit::kFits : Fit::kUndecided;
}

void CstaMakeCallBook::Resolve(Device& device) {
    // A call given may free a later make call for an earlier call: go round until none moves.
    for (bool moved = true; moved;) {
        moved = false;
        for (NewCall& call : device.calls) {
            if (call.owner != kNoTicket) continue;
            for (MakeCall& makeCall : device.makeCalls) {
                if (makeCall.call != kNoCall || call.firstSeen <= makeCall.acceptedAt) continue;
                const Fit fit = FitOf(makeCall, call);
                if (fit == Fit::kDeclines) continue;
                if (fit == Fit::kFits) {
                    makeCall.call = call.id;
                    call.owner = makeCall.ticket;
                    moved = true;
                }
                break;
            }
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

CstaMakeCallBook::Verdict CstaMakeCallBook::VerdictOf(Ticket ticket) const {
    std::lock_guard<std::mutex> guard(lock_);
    Verdict verdict;
    const Device* device = nullptr;
    const MakeCall* makeCall = Find(ticket, &device);
    if (makeCall == nullptr || makeCall->call == kNoCall) return verdict;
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

bool CstaMakeCallBook::Concerns(Ticket ticket, std::uint32_t callId) const {
    std::lock_guard<std::mutex> guard(lock_);
    const Device* device = nullptr;
    const MakeCall* makeCall = Find(ticket, &device);
    if (makeCall == nullptr) return false;
    if (makeCall->call != kNoCall) return makeCall->call == callId;
    const NewCall* call = FindCall(*device, callId);
    if (call == nullptr || call->owner != kNoTicket) return false;
    for (const MakeCall& other : device->makeCalls) {
        if (other.call != kNoCall || call->firstSeen <= other.acceptedAt) continue;
        if (FitOf(other, *call) == Fit::kDeclines) continue;
        return other.ticket == ticket;
    }
    return false;
}

std::size_t CstaMakeCallBook::Waiting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return deviceOf_.size();
}

bool CstaMakeCallBook::WasGiven(std::uint32_t callId) const {
    std::lock_guard<std::mutex> guard(lock_);
    return given_.count(callId) != 0;
}
