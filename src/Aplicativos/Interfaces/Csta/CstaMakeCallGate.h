#pragma once
// The make calls of every client, one gate for the whole CSTA server: which make call may go to
// the exchange, and which new call of a device is whose.
//
// The exchange's answer to a make call names only the device whose events will report the call,
// and a call's events carry no request number: two calls of one device to one number cannot be
// told apart by their events. So the gate sends the make calls of one device and number to the
// exchange one at a time, and keeps count of every call it still owes a make call:
//
// Turns. The make calls of one calling device (the device's number in the exchange's device
// list; its text when the list has no such device) go to the exchange one per called number at a
// time, in the order the server got them, whichever client sent them; one without a called
// number takes the device alone (its call completes on its first event, before any number is
// reported), and nobody passes it while it waits. The others wait in the gate, nothing sent for
// them; a make call's turn comes when the one before it has ended (result, error, time-out or its
// client gone). A make call whose own time runs out while it waits ends with the time-out's
// error (3, 1), nothing sent; one whose turn comes gets the whole operation time again from the
// moment its request goes. (Make calls of one device to other numbers go side by side: the
// originated events name the numbers, and a late report then holds back its number only.)
//
// Calls. Every CTI event is observed once, before any client's operations see it. A new call
// of a device goes to a make call when its events fit that make call and rule out every other
// make call that waits for a call on that device (owed, or at the exchange for another calling
// device that reports there):
//
//   with a called number     an originated event (9) naming that number, cut to the request's
//                            field, fits; one naming another number rules the make call out;
//                            without an originated event, a private (14) or failed (6) event
//                            fits
//   without a called number  an originated event naming a number rules it out; otherwise a
//                            service initiated (12) or failed event fits
//
// and the call was first seen after the make call's request went (its events may come before the
// exchange's answer; the device the answer names is the one that counts). A call that fits two
// of them waits for a later event (an originated event usually settles it); one that fits none
// is nobody's, and so is one that fitted an owed call given up since (it may have been that one).
// A call goes to one make call only and is remembered until it ends. A make call completes once
// it has its call and that call's private event (with a called number) or service initiated
// event (without) has come, and fails on its failed event.
//
// Owed calls. A make call that ended at the exchange without its call (it timed out, or its
// client went) leaves its call owed for Settings::windowMs (twice the operation time-out):
// the call may still come, and must not go to a later make call. A call that fits the owed one
// alone settles it; a make call whose request the exchange refused, or said failed, owes none.
// A make call that timed out keeps its window itself (kKeeping): its operation stays, silent, and
// its timer ends the window (kWindowOver). That timer comes through the CSTA router after every
// event that reached the server before it, so a window never closes while the late call waits
// in the router's queue (a busy server); the clock ends it only when the keeper is gone (its
// client left).
//
// Which make calls end in an error, and for how long:
//   - While a call of a device and called number is owed, a make call of that device and number
//     is answered at once with (3, 3), resource busy: nothing goes to the exchange. That lasts
//     until the owed call comes, at most the window after the make call that lost it ended.
//     Make calls of the device to other numbers go on: their calls are told from the owed one by
//     the number the originated event names.
//   - A make call that waited for its turn behind one whose call is now owed keeps waiting (its
//     number cannot go while the call is owed) until the call comes or its own time runs out:
//     (3, 1), nothing sent.
//   - A make call at the exchange whose call cannot be told from an owed one before its time
//     runs out (the exchange named no number before the completing event) ends at its time-out
//     with (3, 1); its call is owed in turn.
//   - After the window the missing call counts as never coming: a call the exchange reports
//     later than that goes to whichever make call of the device and number then waits for one.
//     That is the one order in which a result can name another request's call, so the
//     operation time-out must stay well above the time the exchange takes to report a call.
//
// Calls are remembered (their first event, and whether they went to a make call) until a minute
// after they end (a call cleared, a connection of it cleared, its failure): the events the
// exchange still sends of an ended call start nothing. A service initiated event of a call that
// has ended, or is remembered past its start and not followed on that device, starts it afresh
// (the exchange used the id again, after a clear the gate may have missed). A call whose end was
// never seen is forgotten once not heard of for Settings::callQuietMs, and beyond kCallsRemembered
// the call heard of longest ago goes first.
//
// Threads: asked from the clients' receiving threads (Ask), observed on the CSTA router's
// thread, asked from the operations under their agent's lock, left wherever an operation is
// deleted. One mutex guards the gate; the clock is read before it is taken, and the only call
// made while it is held is a make call's wake, which must only post a message (its agent then
// asks TakeTurn and VerdictOf on its own thread).

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CstaMakeCallGate {
public:
    using Ticket = std::uint64_t;
    static constexpr Ticket kNoTicket = 0;
    static constexpr std::uint32_t kNoCall = 0xFFFFFFFF;
    static constexpr std::uint16_t kNoDevice = 0xFFFF;
    // How long an owed call keeps the refusals going: twice the operation's 8 s.
    static constexpr std::uint32_t kWindowMs = 16000;
    // Owed calls kept per device; beyond it the oldest counts as never coming.
    static constexpr std::size_t kOwedPerDevice = 64;
    // Calls of one device followed while make calls wait for theirs there; the oldest nobody's
    // goes first.
    static constexpr std::size_t kCallsFollowed = 64;
    // Calls remembered at once: far more than an exchange carries together, since a call is
    // forgotten at its end.
    static constexpr std::size_t kCallsRemembered = 16384;
    // A call not heard of for a day ended unseen (the link was lost in its course, say).
    static constexpr std::uint32_t kCallQuietMs = 24 * 3600 * 1000;
    // A call's end is remembered this long: its events that the exchange still sends after it
    // start nothing.
    static constexpr std::uint32_t kEndedKeptMs = 60000;

    struct Settings {
        std::uint32_t windowMs = kWindowMs;
        std::uint32_t callQuietMs = kCallQuietMs;
        // Milliseconds of a steady clock; the process's when empty. Tests move their own.
        std::function<std::uint64_t()> clockMs;
    };

    // A make call as it asks for its turn.
    struct Request {
        // The calling device as the turns go by: its device number's text, or its own text.
        std::string caller;
        // The device whose events are expected to report its call (the calling device's
        // number), kNoDevice when the device list has none.
        std::uint16_t device = kNoDevice;
        // The called number as the request carries it (empty when none was given).
        std::string called;
    };
    enum class Turn {
        kGo,       // send the request now
        kWait,     // wait for the wake
        kRefused,  // a call of this device and number is owed: answer at once, send nothing
    };
    enum class Outcome { kPending, kResult, kFailed };
    struct Verdict {
        Outcome outcome = Outcome::kPending;
        std::uint32_t call = kNoCall;  // with a result or a failure
    };

    CstaMakeCallGate();
    explicit CstaMakeCallGate(Settings settings);
    // The window of the calls owed from now on.
    void SetWindowMs(std::uint32_t ms);

    // A make call asks for its turn. With kGo or kWait it holds `*ticket` until it leaves; `wake`
    // is called (with the gate's lock held: it must only post) when its turn comes, and when its
    // verdict may have changed without an event of its device.
    Turn Ask(const Request& request, std::function<void(Ticket)> wake, Ticket* ticket);
    // After a wake: true when the make call may send its request now (it is then at the
    // exchange); false when its turn has not come.
    bool TakeTurn(Ticket ticket);
    // The exchange accepted the request; its call will be reported on `device`.
    void Accepted(Ticket ticket, std::uint16_t device);
    // One CTI event of the exchange, before any operation is offered it.
    void Observe(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                 const std::uint8_t* data, std::uint16_t length);
    Verdict VerdictOf(Ticket ticket);
    // Whether the event of `callId` may be this make call's: its call, or a call that fits it
    // and is nobody's yet.
    bool Concerns(Ticket ticket, std::uint32_t callId);
    // How a make call leaves the gate.
    enum class Ending {
        kNoCall,       // done: it has its call, or the exchange refused it or said it failed
        kCallMayCome,  // its client went: a call it waits for at the exchange is owed
        kKeeping,      // it timed out at the exchange without its call: the call is owed, and
                       // the make call stays to end the window itself (kWindowOver)
        kWindowOver,   // the window it kept is over: the call counts as never coming
    };
    // The make call leaves (its turn goes to the next make calls of the device), or its owed
    // call's state changes (kNoCall: the exchange said no call comes; kCallMayCome: the one who
    // kept the window is gone, the window ends by the clock). Whether its call is owed now.
    bool Leave(Ticket ticket, Ending ending);
    std::uint32_t WindowMs();

    // Make calls waiting for their turn; at the exchange (turn taken, call not come); calls owed.
    std::size_t Waiting();
    std::size_t AtExchange();
    std::size_t Owed();
    // Calls remembered, and calls followed on the devices.
    std::size_t CallsRemembered();
    std::size_t CallsFollowed();
    // Make calls refused since the gate was made.
    std::uint64_t Refusals();

private:
    enum class Fit { kFits, kRulesOut, kUndecided };
    enum class State {
        kWaiting,  // in its device's queue
        kTurn,     // its turn has come, its request not sent yet
        kSent,     // at the exchange
        kOwed,     // ended without its call, which may still come
    };
    struct Entry {
        Ticket ticket = kNoTicket;
        std::string caller;
        std::string called;
        std::uint16_t device = kNoDevice;
        State state = State::kWaiting;
        std::uint64_t sentAt = 0;  // events seen when its request went
        std::uint32_t call = kNoCall;
        std::uint64_t owedUntilMs = 0;
        bool kept = false;  // owed, its window ended by the make call itself
        std::function<void(Ticket)> wake;
    };
    struct Caller {
        std::deque<Ticket> waiting;
        std::vector<Ticket> holders;  // the make calls whose turn it is
        std::vector<Ticket> owed;     // its make calls whose calls are owed
    };
    struct NewCall {
        std::uint32_t id = kNoCall;
        std::uint64_t firstSeen = 0;
        Ticket owner = kNoTicket;
        bool initiated = false;
        bool setUp = false;
        bool failed = false;
        bool originated = false;
        bool over = false;  // the call has ended (its make call still reads how)
        // The called numbers of owed calls given up (counted as never coming) while this call
        // fitted them: while its events still fit one of them it may have been that call, and
        // it goes to nobody.
        std::vector<std::string> doubts;
        std::string originatedCalled;
    };
    struct Known {
        std::uint64_t firstSeen = 0;
        std::uint64_t heardAtMs = 0;
        bool given = false;       // it went to a make call, or settled an owed one
        bool progressed = false;  // an event beyond its service initiated has been seen
        bool ended = false;       // cleared or failed: its later events are strays
        std::list<std::uint32_t>::iterator age;
    };

    // The make calls at the exchange or owed on a device, and the calls followed there.
    struct Device {
        std::vector<Ticket> claims;  // in the order their requests went
        std::vector<NewCall> calls;
    };

    static Fit FitOf(const std::string& called, const NewCall& call);
    static Fit FitOf(const Entry& makeCall, const NewCall& call) {
        return FitOf(makeCall.called, call);
    }
    static bool Doubtful(const NewCall& call);
    // Whether the make call waits for a call on its device: at the exchange without one, or owed.
    static bool Claims(const Entry& entry);
    std::uint64_t Now() const;
    // The record of a call followed on a device; `ended`: also one that has ended (its make
    // call reads how).
    NewCall* FindCall(std::uint16_t device, std::uint32_t callId, bool ended = false);
    bool OwedFor(const std::string& caller, const std::string& called) const;
    void AddClaim(Entry& entry);
    // Gives the device's calls to the make calls they can only be, until none moves; `woken`:
    // a make call at the exchange that gets its call is woken (no event of its device is on
    // its way to it).
    void Settle(std::uint16_t device, bool wake);
    // Gives the turn to the calling device's waiting make calls that may go now, in order
    // (`except` is not woken: it asked, and goes at once).
    void PassTurn(const std::string& caller, Ticket except = kNoTicket);
    // Takes the make call out of the gate: its claim, its place among the owed, its call's record.
    void Erase(std::map<Ticket, Entry>::iterator it);
    // An owed call counts as never coming: the calls that fitted it go to nobody.
    void GiveUp(std::map<Ticket, Entry>::iterator it);
    // Owed calls past the window count as never coming; calls not heard of for too long are
    // forgotten.
    void Expire(std::uint64_t now);
    // The call's memory, made on its first event and refreshed by each.
    Known& Heard(std::uint32_t callId, std::uint64_t now);
    // The call has ended: remembered as ended for kEndedKeptMs, and no longer followed unless a
    // make call holds it.
    void CallOver(std::uint32_t callId, std::uint64_t now);
    // The id starts a new call: the old one is forgotten.
    void Forget(std::uint32_t callId);
    // The call's records on the devices: those nobody holds go, those held are marked ended.
    void EndRecords(std::uint32_t callId);

    const Settings settings_;
    std::mutex lock_;
    std::uint32_t windowMs_;
    Ticket nextTicket_ = kNoTicket;
    std::uint64_t eventsSeen_ = 0;
    std::uint64_t refusals_ = 0;
    std::map<Ticket, Entry> entries_;  // in the order they asked
    std::map<std::string, Caller> callers_;
    std::map<std::uint16_t, Device> devices_;                 // the devices with a claim on them
    std::deque<std::pair<std::uint64_t, Ticket>> owedOrder_;  // {owed until, ticket}, oldest first
    std::unordered_map<std::uint32_t, Known> known_;
    std::list<std::uint32_t> heardOrder_;  // the call heard of longest ago first
    std::deque<std::pair<std::uint64_t, std::uint32_t>> endedOrder_;  // {ended at, call}
};
