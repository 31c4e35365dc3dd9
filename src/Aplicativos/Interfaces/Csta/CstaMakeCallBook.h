#pragma once
// Which new call of a device belongs to which make call: one book for the whole CSTA server, so
// that every client's make calls from one calling device are matched against each other.
//
// A make call joins the book when the exchange accepts it (its FRM_CTI_RSP names the device
// whose events will report the call); the exchange answers its requests in the order it takes
// them, so each device's make calls stand in the order they were sent. Every CTI event is
// observed once, before any client's operations see it; on a device with make calls waiting,
// each call not yet given is followed by what its events have shown:
//
//   service initiated (12)   the device went off-hook for a call
//   originated (9)           the called number, as the exchange reports it
//   private 0 (14)           the exchange has set the call up
//   failed (6)               the call failed
//
// A call is offered to the device's make calls in order, skipping those that hold a call already
// and those accepted after the call was first seen. Each one fits it, declines it or cannot tell
// yet:
//
//   with a called number     an originated number equal to the one sent (cut to the request
//                            field) fits, another declines; without an originated event, a
//                            private or failed event fits (the exchange kept the order)
//   without a called number  an originated event with a number declines; otherwise a service
//                            initiated or failed event fits
//
// The first that fits takes the call, one that declines passes it on to the next, and one that
// cannot tell yet holds it until a later event (or that make call's end) settles it. A call goes
// to at most one make call: once given it is remembered and its later events complete nothing.
// A make call completes on its call's private event (with a called number) or its service
// initiated event (without), whichever of the events came first, and fails on its failed event.
//
// Threads: accepted and observed on the CSTA router's thread, asked from the operations under
// their agent's lock, removed wherever an operation is deleted. One mutex guards the book; it
// is taken last and nothing is called while it is held.

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CstaMakeCallBook {
public:
    using Ticket = std::uint64_t;
    static constexpr Ticket kNoTicket = 0;
    static constexpr std::uint32_t kNoCall = 0xFFFFFFFF;
    // Calls of one device followed while make calls wait there; the oldest goes first.
    static constexpr std::size_t kCallsFollowed = 64;
    // Calls given, remembered so that their late events are never taken for new calls.
    static constexpr std::size_t kCallsGivenKept = 4096;
    // Calls of any device remembered with the event that first showed them, so that a call
    // older than a make call is never taken for its own.
    static constexpr std::size_t kCallsRemembered = 4096;

    enum class Outcome { kPending, kResult, kFailed };
    struct Verdict {
        Outcome outcome = Outcome::kPending;
        std::uint32_t call = kNoCall;
    };

    // The exchange accepted a make call whose calls it reports on `device`: `called` is the
    // called number as the request carried it (empty when none was given).
    Ticket Accepted(std::uint16_t device, const std::string& called);
    // The make call has ended (any way): its call, if it had one, stays given.
    void Remove(Ticket ticket);
    // One CTI event of the exchange, before any operation is offered it.
    void Observe(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                 const std::uint8_t* data, std::uint16_t length);

    Verdict VerdictOf(Ticket ticket) const;
    // Whether the event of `callId` is this make call's: its call, or a call it is the first to
    // be offered.
    bool Concerns(Ticket ticket, std::uint32_t callId) const;

    std::size_t Waiting() const;
    bool WasGiven(std::uint32_t callId) const;

private:
    enum class Fit { kFits, kDeclines, kUndecided };

    struct MakeCall {
        Ticket ticket = kNoTicket;
        std::string called;
        std::uint64_t acceptedAt = 0;
        std::uint32_t call = kNoCall;
    };
    struct NewCall {
        std::uint32_t id = kNoCall;
        std::uint64_t firstSeen = 0;
        Ticket owner = kNoTicket;
        bool initiated = false;
        bool setUp = false;
        bool failed = false;
        bool originated = false;
        std::string originatedCalled;
    };
    struct Device {
        std::list<MakeCall> makeCalls;
        std::vector<NewCall> calls;
    };

    static Fit FitOf(const MakeCall& makeCall, const NewCall& call);
    static void Resolve(Device& device);
    static const NewCall* FindCall(const Device& device, std::uint32_t callId);
    const MakeCall* Find(Ticket ticket, const Device** device) const;
    void NoteGiven(std::uint32_t callId);
    // The event that first showed the call (this one when none before it did).
    std::uint64_t FirstSeen(std::uint32_t callId);

    mutable std::mutex lock_;
    Ticket nextTicket_ = kNoTicket;
    std::uint64_t eventsSeen_ = 0;
    std::map<std::uint16_t, Device> devices_;
    std::map<Ticket, std::uint16_t> deviceOf_;
    std::deque<std::uint32_t> givenOrder_;
    std::unordered_set<std::uint32_t> given_;
    std::deque<std::uint32_t> seenOrder_;
    std::unordered_map<std::uint32_t, std::uint64_t> firstSeen_;
};
