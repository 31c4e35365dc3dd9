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
// Only a make call whose request the exchange said failed leaves at once.
//
// Two make calls of one device with the same called number ("alike") cannot be told apart by
// their calls' events, only by the order of the calls; a late call breaks that order, and a call
// never reported looks the same as one still to come. So while such a place waits for its call,
// the book answers an error rather than guess:
//
//   - The next alike make call (B) accepted while the place (K) waits, or waiting without its
//     call when K's make call ends, is in doubt: K and B take the next two alike calls in
//     order, and B never gets a result; it ends in an error (Outcome::kUnknown, which the
//     operation answers as a time-out) as soon as both have a call, at its own time-out when
//     only one comes. K has then cost its one make call: it puts no other in doubt.
//   - A later alike make call (C) accepted while B waits, after K has its call, is not in
//     doubt: the call that B would take next, first seen after C was accepted, may be C's own
//     (K's call was never reported, K took B's), so B holds it undecided. When B ends, the call
//     goes to C; when a second such call comes first, one of the calls is K's late one and C
//     cannot tell which is its own: B takes the first and C ends in the error too. Should C's
//     time run out before B's, B gives the call up to C then (TimeUp) and ends in the error.
//   - B whose time runs out before either call came becomes a place like K (two reports are
//     missing), and K stays until its time, costing no one.
//
// So no result names another request's call, a call never reported costs B alone, and a call
// reported late costs B (and C too only when C was accepted before B had its call and two
// calls came after C's acceptance: two clients' requests in flight together). The orders that
// end in an error for B: K's late call first seen after B's acceptance (before, among or after
// the events of B's own call), or never seen; a late call first seen before B's acceptance (B's
// request still at the exchange) goes to K, and B gets its own. Make calls to other numbers are
// never in doubt. A call later than K's place (past endedKeptMs, or past B's end once it has
// cost B) is taken as never reported: a later make call may take it.
//
// The exchange's answer to a make call names only the device that will report the call (no
// call or connection id), so the book has nothing but the events to go by.
//
// Calls are remembered (given, and the event that first showed them) until they end: a call
// cleared, a connection of it cleared or its failure forgets it, and its later events start
// afresh. A service initiated event of a call remembered past its start (another event of it seen)
// and not followed on that device starts it afresh too: the exchange uses the id again for a new
// call (after a clear the book missed); a service initiated event repeated gives nothing twice. A
// call whose end was never seen is forgotten once not heard of for Settings::callQuietMs, and
// beyond kCallsRemembered the call heard of longest ago goes first.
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

    // kUnknown: the book cannot tell this make call's call from another's (see above).
    enum class Outcome { kPending, kResult, kFailed, kUnknown };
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

    // The make call's time is up: a make call in doubt that holds a call this one could take
    // gives it up (the call the place stands for is taken as never reported). Then its verdict.
    Verdict TimeUp(Ticket ticket);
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
        // Ended without its call, it has put a make call in doubt (or was in doubt itself):
        // it puts no other in doubt.
        bool spent = false;
        // In doubt: the ended place whose call it cannot be told from, and whether that place
        // has taken a call since.
        Ticket doubtOf = kNoTicket;
        bool placeServed = false;
        // It cannot tell its call from a late one: it ends in an error.
        bool unknown = false;
        // In doubt, it has given up the call it held to a later make call whose time was up:
        // it takes no call and ends in an error.
        bool resigned = false;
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
        bool progressed = false;  // an event beyond its service initiated has been seen
        std::list<std::uint32_t>::iterator age;
    };

    static Fit FitOf(const MakeCall& makeCall, const NewCall& call);
    static bool Alike(const MakeCall& a, const MakeCall& b);
    // Whether `makeCall`, in doubt, holds `call` undecided: the call may be a later alike make
    // call's own.
    static bool Holds(const Device& device, const MakeCall& makeCall, const NewCall& call);
    static void Give(MakeCall& makeCall, NewCall& call);
    static void Resolve(Device& device);
    // A place that has ended without its call puts the oldest alike make call waiting without a
    // call, and accepted after it, in doubt.
    static void PutInDoubt(Device& device, MakeCall& place);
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
    // The place a make call in doubt stood behind goes for good, if it still waits: it has
    // cost that make call.
    void ReleasePlace(Device& device, Ticket ticket);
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
