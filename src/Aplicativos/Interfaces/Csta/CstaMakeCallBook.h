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
// A make call that ends before its call has come (it timed out, or its client went) keeps its
// place for Settings::endedKeptMs as a make call whose answer nobody takes: the exchange may
// report its call late, and that call must go to it, not to a later make call of the device.
// When its call comes it is given (and the place freed); when the time passes first, the place
// goes and a call it held undecided passes on. Only a make call whose request the exchange said
// failed leaves at once. Should the exchange never report an accepted call, the place takes the
// next call that fits it and that call's make call ends by its time-out: a make call may fail,
// but its result never names another request's call.
//
// Calls are remembered (given, and the event that first showed them) until they end: a call
// cleared, a connection of it cleared or its failure forgets it, and its later events start
// afresh. A call whose end was never seen is forgotten once not heard of for
// Settings::callQuietMs, and beyond kCallsRemembered the call heard of longest ago goes first.
//
// Threads: accepted and observed on the CSTA router's thread, asked from the operations under
// their agent's lock, removed wherever an operation is deleted. One mutex guards the book; it
// is taken last and nothing is called while it is held (the clock is read before).

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CstaMakeCallBook {
public:
    using Ticket = std::uint64_t;
    static constexpr Ticket kNoTicket = 0;
    static constexpr std::uint32_t kNoCall = 0xFFFFFFFF;
    // Calls of one device followed while make calls wait there; the oldest goes first.
    static constexpr std::size_t kCallsFollowed = 64;
    // Make calls of one device kept after their end for their late call; the oldest goes first.
    static constexpr std::size_t kEndedKeptPerDevice = 64;
    // How long an ended make call keeps its place: many times the operation's 8 s, so that only
    // an exchange that has lost the call reports it later.
    static constexpr std::uint32_t kEndedKeptMs = 60000;
    // Calls remembered at once: far more than an exchange carries together, since a call is
    // forgotten at its end.
    static constexpr std::size_t kCallsRemembered = 16384;
    // A call not heard of for a day ended unseen (the link was lost in its course, say).
    static constexpr std::uint32_t kCallQuietMs = 24 * 3600 * 1000;

    struct Settings {
        std::uint32_t endedKeptMs = kEndedKeptMs;
        std::uint32_t callQuietMs = kCallQuietMs;
        // Milliseconds of a steady clock; the process's when empty. Tests move their own.
        std::function<std::uint64_t()> clockMs;
    };

    enum class Outcome { kPending, kResult, kFailed };
    struct Verdict {
        Outcome outcome = Outcome::kPending;
        std::uint32_t call = kNoCall;
    };
    // How a make call ended, when it had no call yet.
    enum class Ending {
        kCallMayCome,  // timed out, or its client went: the exchange may still report its call
        kNoCall,       // the exchange said its request failed
    };

    CstaMakeCallBook();
    explicit CstaMakeCallBook(Settings settings);

    // The exchange accepted a make call whose calls it reports on `device`: `called` is the
    // called number as the request carried it (empty when none was given).
    Ticket Accepted(std::uint16_t device, const std::string& called);
    // The make call has ended (any way): its call, if it had one, stays given; without one it
    // keeps its place as the class comment says, unless `ending` says no call will come.
    void Remove(Ticket ticket, Ending ending);
    // One CTI event of the exchange, before any operation is offered it.
    void Observe(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                 const std::uint8_t* data, std::uint16_t length);

    Verdict VerdictOf(Ticket ticket) const;
    // Whether the event of `callId` is this make call's: its call, or a call it is the first to
    // be offered.
    bool Concerns(Ticket ticket, std::uint32_t callId) const;

    // Make calls waiting for their answer.
    std::size_t Waiting() const;
    // Make calls ended before their call came, keeping their place.
    std::size_t Kept() const;
    // Calls remembered (given, or with their first event), and calls followed on the devices.
    std::size_t CallsRemembered() const;
    std::size_t CallsFollowed() const;
    bool WasGiven(std::uint32_t callId) const;

private:
    enum class Fit { kFits, kDeclines, kUndecided };

    struct MakeCall {
        Ticket ticket = kNoTicket;
        std::string called;
        std::uint64_t acceptedAt = 0;
        std::uint32_t call = kNoCall;
        bool ended = false;  // nobody waits for its answer; it keeps its place
    };
    struct NewCall {
        std::uint32_t id = kNoCall;
        std::uint64_t firstSeen = 0;
        Ticket owner = kNoTicket;
        bool initiated = false;
        bool setUp = false;
        bool failed = false;
        bool originated = false;
        bool over = false;  // the call has ended
        std::string originatedCalled;
    };
    struct Device {
        std::list<MakeCall> makeCalls;
        std::vector<NewCall> calls;
    };
    struct Known {
        std::uint64_t firstSeen = 0;
        std::uint64_t heardAtMs = 0;
        bool given = false;
        std::list<std::uint32_t>::iterator age;
    };

    static Fit FitOf(const MakeCall& makeCall, const NewCall& call);
    static void Resolve(Device& device);
    static const NewCall* FindCall(const Device& device, std::uint32_t callId);
    const MakeCall* Find(Ticket ticket, const Device** device) const;
    std::size_t CountMakeCalls(bool ended) const;
    std::uint64_t Now() const;
    // Forgets the calls not heard of for too long and frees the places kept too long.
    void Expire(std::uint64_t now);
    // The call's memory, made on its first event and refreshed by each.
    Known& Heard(std::uint32_t callId, std::uint64_t now);
    void NoteGiven(std::uint32_t callId, std::uint64_t now);
    // The call has ended: forgotten, and no longer followed unless a make call holds it.
    void CallOver(std::uint32_t callId);
    // Ended make calls that have taken their call are done: their calls stay given.
    void SettleEnded(Device& device, std::uint64_t now);
    // Takes a make call out of its device's list, then settles the device.
    void Erase(std::map<std::uint16_t, Device>::iterator d, std::list<MakeCall>::iterator it,
               std::uint64_t now);
    // Offers the device's calls again, settles its ended make calls, and forgets the device
    // when no make call is left on it.
    void Settle(std::map<std::uint16_t, Device>::iterator d, std::uint64_t now);

    const Settings settings_;
    mutable std::mutex lock_;
    Ticket nextTicket_ = kNoTicket;
    std::uint64_t eventsSeen_ = 0;
    std::map<std::uint16_t, Device> devices_;
    std::map<Ticket, std::uint16_t> deviceOf_;
    std::unordered_map<std::uint32_t, Known> known_;
    std::list<std::uint32_t> heardOrder_;  // the call heard of longest ago first
    std::deque<std::pair<std::uint64_t, Ticket>> endedOrder_;  // {ended at, ticket}, oldest first
};
