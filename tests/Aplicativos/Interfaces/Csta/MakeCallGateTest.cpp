// The server's make-call gate on a clock the test moves: whose turn it is at the exchange, which
// new call of a device goes to which make call, and which make calls are refused while a call is
// owed, whoever sent them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/CstaMakeCallGate.h"

namespace {

using Gate = CstaMakeCallGate;
using Turn = Gate::Turn;
using Outcome = Gate::Outcome;
using Ending = Gate::Ending;

constexpr std::uint16_t kDevice = 201;
constexpr std::uint32_t kTimeoutMs = 400;
constexpr std::uint32_t kWindowMs = 2 * kTimeoutMs;
constexpr std::uint32_t kNone = Gate::kNoCall;
constexpr auto kInitiated = CtiEvento::CTI_EVT_SERVICE_INITIATED;
constexpr auto kOriginated = CtiEvento::CTI_EVT_ORIGINATED;
constexpr auto kPrivate = CtiEvento::CTI_EVT_PRIVATE_0;
constexpr auto kFailed = CtiEvento::CTI_EVT_FAILED;
constexpr auto kDelivered = CtiEvento::CTI_EVT_DELIVERED;
constexpr auto kCleared = CtiEvento::CTI_EVT_CONNECTION_CLEARED;

// The exchange's originated event: {u16, u16 subject flag, originator, calling, subject,
// called, correlator}.
std::vector<std::uint8_t> Originated(const std::string& called) {
    std::vector<std::uint8_t> b = {0, 0, 0xFF, 0xFF};
    for (const std::string& t :
         {std::string("201"), std::string("201"), std::string(), called, std::string()}) {
        b.insert(b.end(), t.begin(), t.end());
        b.push_back(0);
    }
    return b;
}

// A gate on a clock the test moves, with the make calls it woke.
struct TestGate {
    TestGate() : gate(Settings(clock)) {}
    static Gate::Settings Settings(std::uint64_t& clock) {
        Gate::Settings settings;
        settings.windowMs = kWindowMs;
        settings.clockMs = [&clock] { return clock; };
        return settings;
    }
    Turn Ask(const std::string& called, Gate::Ticket* ticket, std::uint16_t device = kDevice) {
        Gate::Request request;
        request.caller = "d" + std::to_string(device);
        request.device = device;
        request.called = called;
        return gate.Ask(
            request, [this](Gate::Ticket t) { woken.insert(t); }, ticket);
    }
    void Observe(std::uint32_t call, std::uint16_t type, const std::string& called = "",
                 std::uint16_t device = kDevice) {
        static const std::vector<std::uint8_t> kNoData{0, 0, 0};
        std::vector<std::uint8_t> data = type == kOriginated ? Originated(called) : kNoData;
        gate.Observe(call, device, type, data.data(), static_cast<std::uint16_t>(data.size()));
    }
    // A call as the exchange reports a make call's: service initiated, originated, private.
    void Made(std::uint32_t call, const std::string& called, std::uint16_t device = kDevice) {
        Observe(call, kInitiated, "", device);
        Observe(call, kOriginated, called, device);
        Observe(call, kPrivate, "", device);
    }
    std::uint64_t clock = 1000;
    std::set<Gate::Ticket> woken;
    Gate gate;
};

// One step of a case.
struct Step {
    enum Kind { kAsk, kTurn, kAccept, kEvent, kLeave, kLater, kCheck, kWoken } kind = kAsk;
    std::string name;
    std::string called;  // of a make call, or of an originated event
    std::uint32_t call = 0;
    std::uint16_t type = 0;
    std::uint16_t device = kDevice;
    Turn turn = Turn::kGo;
    bool flag = true;                      // kWoken: it was woken
    Ending ending = Ending::kCallMayCome;  // kLeave
    std::uint64_t ms = 0;
    Outcome outcome = Outcome::kPending;
};

Step Of(Step::Kind kind, const std::string& name = "") {
    Step s;
    s.kind = kind;
    s.name = name;
    return s;
}

Step Ask(const std::string& name, const std::string& called, Turn turn,
         std::uint16_t device = kDevice) {
    Step s = Of(Step::kAsk, name);
    s.called = called;
    s.turn = turn;
    s.device = device;
    return s;
}
// The make call was woken, and its request goes now.
Step TakesTurn(const std::string& name) {
    return Of(Step::kTurn, name);
}
Step Accept(const std::string& name, std::uint16_t device = kDevice) {
    Step s = Of(Step::kAccept, name);
    s.device = device;
    return s;
}
Step Event(std::uint32_t call, std::uint16_t type, const std::string& called = "",
           std::uint16_t device = kDevice) {
    Step s = Of(Step::kEvent);
    s.called = called;
    s.call = call;
    s.type = type;
    s.device = device;
    return s;
}
// The make call has ended: answered, or its client gone.
Step Leave(const std::string& name) {
    return Of(Step::kLeave, name);
}
// The exchange refused the make call's request, or said it failed: no call comes.
Step Refused(const std::string& name) {
    Step s = Of(Step::kLeave, name);
    s.ending = Ending::kNoCall;
    return s;
}
// The make call timed out at the exchange: it keeps the window of its owed call.
Step Keeps(const std::string& name) {
    Step s = Of(Step::kLeave, name);
    s.ending = Ending::kKeeping;
    return s;
}
// The window it keeps is over.
Step WindowOver(const std::string& name) {
    Step s = Of(Step::kLeave, name);
    s.ending = Ending::kWindowOver;
    return s;
}
Step Later(std::uint64_t ms) {
    Step s = Of(Step::kLater);
    s.ms = ms;
    return s;
}
Step Check(const std::string& name, Outcome outcome, std::uint32_t call) {
    Step s = Of(Step::kCheck, name);
    s.outcome = outcome;
    s.call = call;
    return s;
}
// Whether the make call has been woken since it asked (or since its last such check).
Step Woken(const std::string& name, bool woken) {
    Step s = Of(Step::kWoken, name);
    s.flag = woken;
    return s;
}
// A make call's whole call, as the exchange reports it.
std::vector<Step> Made(std::uint32_t call, const std::string& called) {
    return {Event(call, kInitiated), Event(call, kOriginated, called), Event(call, kPrivate)};
}

std::vector<Step> Cat(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Case {
    const char* what;
    std::vector<Step> steps;
    std::size_t owed = 0;  // calls still owed at the end
};

void Play(const Case& c) {
    SCOPED_TRACE(c.what);
    TestGate t;
    std::map<std::string, Gate::Ticket> tickets;
    int n = 0;
    for (const Step& s : c.steps) {
        SCOPED_TRACE("step " + std::to_string(n++) + " " + s.name);
        switch (s.kind) {
            case Step::kAsk: {
                Gate::Ticket ticket = Gate::kNoTicket;
                EXPECT_EQ(t.Ask(s.called, &ticket, s.device), s.turn);
                tickets[s.name] = ticket;
                break;
            }
            case Step::kTurn:
                EXPECT_EQ(t.woken.count(tickets.at(s.name)), 1u);
                t.woken.erase(tickets.at(s.name));
                EXPECT_TRUE(t.gate.TakeTurn(tickets.at(s.name)));
                break;
            case Step::kAccept:
                t.gate.Accepted(tickets.at(s.name), s.device);
                break;
            case Step::kEvent:
                t.Observe(s.call, s.type, s.called, s.device);
                break;
            case Step::kLeave:
                t.gate.Leave(tickets.at(s.name), s.ending);
                break;
            case Step::kLater:
                t.clock += s.ms;
                break;
            case Step::kCheck: {
                const Gate::Verdict v = t.gate.VerdictOf(tickets.at(s.name));
                EXPECT_EQ(v.outcome, s.outcome);
                EXPECT_EQ(v.call, s.call);
                break;
            }
            case Step::kWoken:
                EXPECT_EQ(t.woken.count(tickets.at(s.name)), s.flag ? 1u : 0u);
                t.woken.erase(tickets.at(s.name));
                break;
        }
    }
    EXPECT_EQ(t.gate.Owed(), c.owed);
}

// A timed-out make call "a" from 201 to 202 whose call has not come: its call is owed.
std::vector<Step> OwedA() {
    return {Ask("a", "202", Turn::kGo), Accept("a"), Later(kTimeoutMs), Leave("a")};
}

// Make calls of one device go to the exchange one per called number at a time, in the order
// asked; one without a called number takes the device alone, and nobody passes it while it waits.
TEST(MakeCallGateTest, OneMakeCallOfADeviceAndNumberAtTheExchangeAtATime) {
    const Case cases[] = {
        {"another number goes alongside, and each gets its own call; the same number waits for "
         "the first's end",
         Cat({{Ask("a", "202", Turn::kGo), Ask("b", "203", Turn::kGo), Ask("c", "202", Turn::kWait),
               Ask("d", "202", Turn::kGo, 202), Accept("a"), Accept("b")},
              Made(0x121, "203"),
              Made(0x120, "202"),
              {Check("a", Outcome::kResult, 0x120), Check("b", Outcome::kResult, 0x121), Leave("b"),
               Woken("c", false), Leave("a"), TakesTurn("c"), Accept("c")},
              Made(0x122, "202"),
              {Check("c", Outcome::kResult, 0x122), Leave("c"),
               Check("d", Outcome::kPending, kNone), Leave("d")}}),
         1},
        {"the same number three times from three clients: in the order asked",
         Cat({{Ask("a", "202", Turn::kGo), Ask("b", "202", Turn::kWait),
               Ask("c", "202", Turn::kWait), Accept("a")},
              Made(0x120, "202"),
              {Check("a", Outcome::kResult, 0x120), Leave("a"), Woken("c", false), TakesTurn("b"),
               Accept("b")},
              Made(0x121, "202"),
              {Check("b", Outcome::kResult, 0x121), Leave("b"), TakesTurn("c"), Accept("c")},
              Made(0x122, "202"),
              {Check("c", Outcome::kResult, 0x122), Leave("c")}})},
        {"one whose time ran out while it waited leaves its place; the next in order goes",
         Cat({{Ask("a", "202", Turn::kGo), Ask("b", "202", Turn::kWait),
               Ask("c", "202", Turn::kWait), Leave("b"), Accept("a")},
              Made(0x120, "202"),
              {Leave("a"), Woken("b", false), TakesTurn("c"), Accept("c")},
              Made(0x121, "202"),
              {Check("c", Outcome::kResult, 0x121), Leave("c")}})},
        {"one whose turn came but whose time ran out before it sent passes the turn on",
         {Ask("a", "202", Turn::kGo), Ask("b", "202", Turn::kWait), Ask("c", "202", Turn::kWait),
          Refused("a"), Woken("b", true), Leave("b"), TakesTurn("c")}},
        {"a request the exchange refused owes no call: the same number goes at once",
         {Ask("a", "202", Turn::kGo), Refused("a"), Ask("b", "202", Turn::kGo)}},
        {"without a called number: it waits for the device to be free, and nobody passes it",
         Cat({{Ask("a", "202", Turn::kGo), Ask("m", "", Turn::kWait), Ask("q", "203", Turn::kWait),
               Accept("a")},
              Made(0x120, "202"),
              {Leave("a"), Woken("q", false), TakesTurn("m"), Accept("m"), Event(0x121, kInitiated),
               Check("m", Outcome::kResult, 0x121), Leave("m"), TakesTurn("q")}})},
        {"without a called number at the exchange: it holds the device alone",
         {Ask("m", "", Turn::kGo), Ask("a", "202", Turn::kWait), Accept("m"),
          Event(0x121, kInitiated), Check("m", Outcome::kResult, 0x121), Leave("m"),
          TakesTurn("a")}},
    };
    for (const Case& c : cases)
        Play(c);
}

// A's call is reported late, or never. While it is owed, make calls of that device and number
// are refused at once and none goes to the exchange; make calls to other numbers go on, their
// calls told from A's by the number the exchange reports. No result names A's call.
TEST(MakeCallGateTest, WhileACallIsOwedItsNumberIsRefusedAndNoResultNamesIt) {
    const Case cases[] = {
        {"P and B0 of the same number are refused until A's call comes; then B0 gets its own",
         Cat({OwedA(),
              {Ask("p", "202", Turn::kRefused), Later(100), Ask("b0", "202", Turn::kRefused)},
              Made(0x120, "202"),
              {Ask("b0", "202", Turn::kGo), Accept("b0")},
              Made(0x121, "202"),
              {Check("b0", Outcome::kResult, 0x121), Leave("b0")}})},
        {"P waits behind A when A times out: it keeps waiting (nothing sent) until A's call "
         "comes, then goes and gets its own",
         Cat({{Ask("a", "202", Turn::kGo), Accept("a"), Ask("p", "202", Turn::kWait),
               Later(kTimeoutMs), Leave("a"), Woken("p", false), Event(0x120, kInitiated),
               Event(0x120, kOriginated, "202"), TakesTurn("p"), Event(0x120, kPrivate),
               Accept("p")},
              Made(0x121, "202"),
              {Check("p", Outcome::kResult, 0x121), Leave("p")}})},
        {"P waits behind A and its time runs out before A's call: it leaves, nothing sent",
         {Ask("a", "202", Turn::kGo), Accept("a"), Ask("p", "202", Turn::kWait), Later(kTimeoutMs),
          Leave("a"), Later(100), Leave("p"), Woken("p", false), Ask("b", "203", Turn::kGo)},
         1},
        {"A's late call before Q's answer (Q to another number): each its own",
         Cat({OwedA(),
              {Ask("q", "203", Turn::kGo)},
              Made(0x120, "202"),
              {Accept("q")},
              Made(0x121, "203"),
              {Check("q", Outcome::kResult, 0x121), Leave("q"), Ask("b", "202", Turn::kGo)}})},
        {"A's late call among Q's events: each its own",
         {Ask("a", "202", Turn::kGo), Accept("a"), Later(kTimeoutMs), Leave("a"),
          Ask("q", "203", Turn::kGo), Accept("q"), Event(0x121, kInitiated),
          Event(0x120, kInitiated), Check("q", Outcome::kPending, kNone),
          Event(0x121, kOriginated, "203"), Event(0x120, kOriginated, "202"),
          Event(0x120, kPrivate), Check("q", Outcome::kPending, kNone), Event(0x121, kPrivate),
          Check("q", Outcome::kResult, 0x121), Leave("q")}},
        {"A's late call after Q's own: Q's result is its own, A's call settles A",
         Cat({OwedA(),
              {Ask("q", "203", Turn::kGo), Accept("q")},
              Made(0x121, "203"),
              {Check("q", Outcome::kResult, 0x121), Leave("q"), Ask("b", "202", Turn::kRefused)},
              Made(0x120, "202"),
              {Ask("b", "202", Turn::kGo)}})},
        {"A timed out keeps its window: the clock alone does not end it, its keeper does (its "
         "timer comes after every event before it)",
         Cat({{Ask("a", "202", Turn::kGo), Accept("a"), Later(kTimeoutMs), Keeps("a"),
               Later(kWindowMs), Ask("b", "202", Turn::kRefused), WindowOver("a"),
               Ask("b", "202", Turn::kGo), Accept("b")},
              Made(0x121, "202"),
              {Check("b", Outcome::kResult, 0x121), Leave("b")}})},
        {"A's late call comes while A keeps its window: settled at once, the number goes",
         Cat({{Ask("a", "202", Turn::kGo), Accept("a"), Later(kTimeoutMs), Keeps("a"),
               Later(kWindowMs + 100)},
              Made(0x120, "202"),
              {Ask("b", "202", Turn::kGo), WindowOver("a"), Accept("b")},
              Made(0x121, "202"),
              {Check("b", Outcome::kResult, 0x121), Leave("b")}})},
        {"A's keeper gone (its client left): the clock ends the window",
         {Ask("a", "202", Turn::kGo), Accept("a"), Later(kTimeoutMs), Keeps("a"), Later(100),
          Leave("a"), Later(kWindowMs - 101), Ask("b", "202", Turn::kRefused), Later(1),
          Ask("b", "202", Turn::kGo)}},
        {"a kept window does not end by the clock, however long its keeper's timer takes",
         {Ask("a", "202", Turn::kGo), Keeps("a"), Later(10 * kWindowMs),
          Ask("b", "202", Turn::kRefused), WindowOver("a"), Ask("b", "202", Turn::kGo)}},
        {"A's call never comes: refused for the window, then B gets its own",
         Cat({OwedA(),
              {Later(kWindowMs - 1), Ask("b", "202", Turn::kRefused), Later(1),
               Ask("b", "202", Turn::kGo), Accept("b")},
              Made(0x121, "202"),
              {Check("b", Outcome::kResult, 0x121), Leave("b")}})},
        {"A's call later than the window counts as never coming: it goes to the next make call "
         "of the number (the bound of the window)",
         Cat({OwedA(),
              {Later(kWindowMs), Ask("b", "202", Turn::kGo), Accept("b")},
              Made(0x120, "202"),
              {Check("b", Outcome::kResult, 0x120)}})},
        {"B's client went with its request at the exchange: its call is owed as well",
         {Ask("b", "202", Turn::kGo), Leave("b"), Ask("c", "202", Turn::kRefused),
          Ask("d", "203", Turn::kGo), Leave("d")},
         2},
        {"a request that failed owes nothing",
         {Ask("b", "202", Turn::kGo), Accept("b"), Refused("b"), Ask("c", "202", Turn::kGo)}},
        {"an owed call refuses nothing on another device",
         {Ask("a", "202", Turn::kGo), Accept("a"), Leave("a"), Ask("b", "202", Turn::kGo, 202)},
         1},
        {"waiting behind A: the same number is held back, another number goes by",
         Cat({{Ask("a", "202", Turn::kGo), Accept("a"), Ask("p", "202", Turn::kWait), Leave("a"),
               Ask("q", "203", Turn::kGo), Woken("p", false), Accept("q")},
              Made(0x121, "203"),
              {Check("q", Outcome::kResult, 0x121), Leave("q"), Woken("p", false)},
              Made(0x120, "202"),
              {TakesTurn("p"), Accept("p")},
              Made(0x122, "202"),
              {Check("p", Outcome::kResult, 0x122), Leave("p")}})},
        {"without a called number beside A's owed call: its service initiated event waits for "
         "the originated event that rules A out",
         Cat({OwedA(),
              {Ask("m", "", Turn::kGo), Accept("m"), Event(0x121, kInitiated),
               Check("m", Outcome::kPending, kNone), Event(0x121, kOriginated, ""),
               Check("m", Outcome::kResult, 0x121), Leave("m")}}),
         1},
        {"without a called number, A's late call first: A's is settled by its number, M's own "
         "comes after",
         {Ask("a", "202", Turn::kGo), Accept("a"), Leave("a"), Ask("m", "", Turn::kGo), Accept("m"),
          Event(0x120, kInitiated), Check("m", Outcome::kPending, kNone),
          Event(0x120, kOriginated, "202"), Event(0x121, kInitiated), Event(0x121, kOriginated, ""),
          Check("m", Outcome::kResult, 0x121), Leave("m")}},
        {"A without a called number owed: Q's call is told from A's by its number",
         {Ask("a", "", Turn::kGo), Accept("a"), Leave("a"), Ask("m", "", Turn::kRefused),
          Ask("q", "203", Turn::kGo), Accept("q"), Event(0x120, kInitiated),
          Event(0x121, kInitiated), Event(0x121, kOriginated, "203"), Event(0x120, kOriginated, ""),
          Event(0x121, kPrivate), Check("q", Outcome::kResult, 0x121), Leave("q"),
          Ask("m", "", Turn::kGo)}},
        {"no originated events: a call that fits A and Q goes to neither, even once A's window "
         "has closed; Q's time runs out and its call is owed in turn",
         {Ask("a", "202", Turn::kGo), Accept("a"), Leave("a"), Ask("q", "203", Turn::kGo),
          Accept("q"), Event(0x121, kInitiated), Event(0x121, kPrivate),
          Check("q", Outcome::kPending, kNone), Later(kWindowMs),
          Check("q", Outcome::kPending, kNone), Leave("q"), Ask("b", "203", Turn::kRefused)},
         1},
        {"no originated events: a call that fits Q alone (A's window closed before it came) is "
         "Q's, and Q is woken",
         {Ask("a", "202", Turn::kGo), Accept("a"), Leave("a"), Ask("q", "203", Turn::kGo),
          Accept("q"), Event(0x121, kInitiated), Later(kWindowMs), Event(0x121, kPrivate),
          Check("q", Outcome::kResult, 0x121)}},
    };
    for (const Case& c : cases)
        Play(c);
}

TEST(MakeCallGateTest, EachMakeCallGetsOnlyItsOwnCall) {
    const Case cases[] = {
        {"a call first seen before the request went is not its own",
         Cat({{Event(0x172, kInitiated), Ask("a", "202", Turn::kGo), Accept("a"),
               Event(0x172, kOriginated, "202"), Event(0x172, kPrivate),
               Check("a", Outcome::kPending, kNone)},
              Made(0x173, "202"),
              {Check("a", Outcome::kResult, 0x173)}})},
        {"its call's events before the exchange's answer count",
         Cat({{Ask("a", "202", Turn::kGo)},
              Made(0x120, "202"),
              {Accept("a"), Check("a", Outcome::kResult, 0x120)}})},
        {"the answer names another device: what the calling device showed was not its call",
         Cat({{Ask("a", "202", Turn::kGo)},
              Made(0x120, "202"),
              {Accept("a", 205), Check("a", Outcome::kPending, kNone),
               Event(0x121, kInitiated, "", 205), Event(0x121, kOriginated, "202", 205),
               Event(0x121, kPrivate, "", 205), Check("a", Outcome::kResult, 0x121)}})},
        {"another number's call is ruled out; its own comes after",
         Cat({{Ask("a", "202", Turn::kGo), Accept("a")},
              Made(0x130, "209"),
              {Check("a", Outcome::kPending, kNone)},
              Made(0x131, "202"),
              {Check("a", Outcome::kResult, 0x131)}})},
        {"with a called number the private event completes, not the service initiated one",
         {Ask("a", "202", Turn::kGo), Accept("a"), Event(0x140, kInitiated),
          Event(0x140, kOriginated, "202"), Check("a", Outcome::kPending, kNone),
          Event(0x140, kDelivered), Event(0x140, kPrivate), Check("a", Outcome::kResult, 0x140)}},
        {"without originated events the private event is enough",
         {Ask("a", "202", Turn::kGo), Accept("a"), Event(0x141, kPrivate),
          Check("a", Outcome::kResult, 0x141)}},
        {"called numbers longer than the field: compared as cut",
         {Ask("a", std::string(24, '7'), Turn::kGo), Accept("a"), Event(0x142, kInitiated),
          Event(0x142, kOriginated, std::string(24, '7')), Event(0x142, kPrivate),
          Check("a", Outcome::kResult, 0x142)}},
        {"a failed call fails its make call and is forgotten",
         {Ask("a", "202", Turn::kGo), Accept("a"), Event(0x150, kInitiated), Event(0x150, kFailed),
          Check("a", Outcome::kFailed, 0x150), Leave("a"), Ask("b", "202", Turn::kGo), Accept("b"),
          Event(0x150, kInitiated), Event(0x150, kOriginated, "202"), Event(0x150, kPrivate),
          Check("b", Outcome::kResult, 0x150)}},
        {"another device's events do nothing",
         {Ask("a", "202", Turn::kGo), Accept("a"), Event(0x151, kInitiated, "", 202),
          Event(0x151, kOriginated, "202", 202), Event(0x151, kPrivate, "", 202),
          Check("a", Outcome::kPending, kNone)}},
        {"a call given stays given: its later events complete nothing",
         Cat({{Ask("a", "", Turn::kGo), Accept("a"), Event(0x160, kInitiated),
               Check("a", Outcome::kResult, 0x160), Leave("a"), Ask("b", "", Turn::kGo),
               Accept("b"), Event(0x160, kInitiated), Event(0x160, kOriginated, ""),
               Event(0x160, kPrivate), Check("b", Outcome::kPending, kNone),
               Event(0x161, kInitiated), Check("b", Outcome::kResult, 0x161)}})},
        {"a call cleared is forgotten: the same id again is a new call",
         {Ask("a", "", Turn::kGo), Accept("a"), Event(0x174, kInitiated), Leave("a"),
          Event(0x174, kCleared), Ask("b", "", Turn::kGo), Accept("b"), Event(0x174, kInitiated),
          Check("b", Outcome::kResult, 0x174)}},
        {"the events the exchange still sends of a call after its clear start nothing",
         Cat({{Ask("a", "", Turn::kGo), Accept("a"), Event(0x180, kInitiated),
               Check("a", Outcome::kResult, 0x180), Leave("a"), Event(0x180, kCleared),
               Ask("b", "202", Turn::kGo), Accept("b"), Event(0x180, kPrivate),
               Event(0x180, kDelivered), Check("b", Outcome::kPending, kNone)},
              Made(0x181, "202"),
              {Check("b", Outcome::kResult, 0x181)}})},
        {"a call id used again without its clear: a new call, not one given",
         Cat({{Ask("a", "202", Turn::kGo), Accept("a")},
              Made(0x175, "202"),
              {Leave("a"), Ask("b", "202", Turn::kGo), Accept("b")},
              Made(0x175, "202"),
              {Check("b", Outcome::kResult, 0x175)}})},
    };
    for (const Case& c : cases)
        Play(c);
}

// The event cause mark goes to the make call a call may be, and to its owner.
TEST(MakeCallGateTest, AnEventConcernsTheMakeCallItMayBe) {
    TestGate t;
    Gate& gate = t.gate;
    Gate::Ticket a = Gate::kNoTicket, q = Gate::kNoTicket;
    ASSERT_EQ(t.Ask("202", &a), Turn::kGo);
    gate.Accepted(a, kDevice);
    t.Observe(0x200, kInitiated);
    EXPECT_TRUE(gate.Concerns(a, 0x200));
    t.Observe(0x200, kOriginated, "203");
    EXPECT_FALSE(gate.Concerns(a, 0x200));
    t.Observe(0x201, kInitiated);
    t.Observe(0x201, kOriginated, "202");
    EXPECT_TRUE(gate.Concerns(a, 0x201));
    gate.Leave(a, Ending::kCallMayCome);
    // A make call waiting for its turn is concerned by nothing.
    ASSERT_EQ(t.Ask("203", &a), Turn::kGo);
    ASSERT_EQ(t.Ask("203", &q), Turn::kWait);
    t.Observe(0x202, kInitiated);
    EXPECT_FALSE(gate.Concerns(q, 0x202));
    gate.Leave(q, Ending::kCallMayCome);
    gate.Leave(a, Ending::kCallMayCome);
    EXPECT_EQ(gate.Owed(), 1u);
    t.clock += kWindowMs;
    EXPECT_EQ(gate.Owed(), 0u);
    t.Observe(0x200, kCleared);
    t.Observe(0x201, kCleared);
    t.Observe(0x202, kCleared);
    // Ended calls are remembered a while, for their stray events.
    EXPECT_EQ(gate.CallsRemembered(), 3u);
    t.clock += Gate::kEndedKeptMs;
    t.Observe(0x203, kCleared);
    EXPECT_EQ(gate.CallsRemembered(), 1u);
    EXPECT_EQ(gate.Waiting(), 0u);
    EXPECT_EQ(gate.AtExchange(), 0u);
    EXPECT_EQ(gate.CallsFollowed(), 0u);
}

// ---------------------------------------------------------------- many clients, random orders

// Several clients make calls from one device, one after the other each, with gaps of 0-80 ms;
// the exchange answers within a few milliseconds and reports most calls at once, some 0.5-0.9 s
// after their request (past the 400 ms time-out), some never, a few refused or failed; a client
// often clears its call as soon as it has it, before the rest of the call's events come. The
// clients do what CstaMakeCall does with the gate. Every result must name the call made for
// that very request; a make call is refused, and held back, exactly while a call of its number
// is really owed (its request timed out less than the window ago, and its call has not shown its
// number yet);
// every make call gets exactly one answer; and once all is quiet nothing is left.
class SharedDevice {
public:
    struct Figures {
        int results = 0, refusals = 0, timeOuts = 0, lates = 0, others = 0;
    };

    SharedDevice(unsigned seed, int clients, int makeCallsEach, std::vector<std::string> numbers)
        : rng_(seed), clients_(clients), each_(makeCallsEach), numbers_(std::move(numbers)) {}

    Figures Run() {
        for (int c = 0; c < clients_; ++c)
            At(Uniform(0, 80), [this, c] { Next(c); });
        while (!due_.empty()) {
            Due d = due_.top();
            due_.pop();
            t_.clock = std::max(t_.clock, d.at);
            d.run();
        }
        // Every make call answered once; after the window, nothing is left.
        for (const Op& op : ops_)
            EXPECT_TRUE(op.done) << "make call " << op.id << " never answered";
        t_.clock += kWindowMs;
        EXPECT_EQ(t_.gate.Owed(), 0u);
        EXPECT_EQ(t_.gate.Waiting(), 0u);
        EXPECT_EQ(t_.gate.AtExchange(), 0u);
        return figures_;
    }

private:
    struct Op {
        int id = 0, client = 0;
        std::string called;
        Gate::Ticket ticket = Gate::kNoTicket;
        bool sent = false, answered = false, done = false, timedOutAtExchange = false;
        std::uint32_t timer = 0;  // which of its timers is the live one
        std::uint64_t endedAt = 0;
        std::optional<std::uint32_t> call;  // the call the exchange made for it
    };
    struct Due {
        std::uint64_t at;
        std::uint64_t order;
        std::function<void()> run;
        bool operator<(const Due& o) const {
            return at != o.at ? at > o.at : order > o.order;  // earliest, then first put
        }
    };

    std::uint64_t Uniform(std::uint64_t lo, std::uint64_t hi) {
        return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng_);
    }
    bool OneIn(int n) { return Uniform(1, static_cast<std::uint64_t>(n)) == 1; }
    void At(std::uint64_t after, std::function<void()> run) {
        due_.push(Due{t_.clock + after, order_++, std::move(run)});
    }

    void Next(int client) {
        if (made_[client] == each_) return;
        ++made_[client];
        const int id = static_cast<int>(ops_.size());
        Op op;
        op.id = id;
        op.client = client;
        op.called = numbers_[static_cast<std::size_t>(client) % numbers_.size()];
        ops_.push_back(op);
        Gate::Request request;
        request.caller = "d201";
        request.device = kDevice;
        request.called = op.called;
        const Turn turn = t_.gate.Ask(
            request,
            // The agent posts the wake; it is taken a moment later on the router's thread.
            [this, id](Gate::Ticket) { At(Uniform(0, 2), [this, id] { Woken(id); }); },
            &ops_[id].ticket);
        if (turn == Turn::kRefused) {
            EXPECT_TRUE(Owed(op.called, false))
                << "make call " << id << " refused with no call owed";
            ++figures_.refusals;
            End(id, Ending::kNoCall);
            return;
        }
        StartTimer(id);
        if (turn == Turn::kGo) Send(id);
    }

    // Whether a call of that number is really owed: a make call of it timed out at the exchange
    // less than the window ago, and its call has not shown whose it is. Its originated event
    // always shows it; without a called number its service initiated event may already, when
    // no other make call waits for a call then (`surely`: owed even so).
    bool Owed(const std::string& called, bool surely) const {
        for (const Op& k : ops_) {
            // (At the window's very end either answer is right.)
            const std::uint64_t end = k.endedAt + kWindowMs;
            if (k.called != called || !k.timedOutAtExchange ||
                (surely ? end <= t_.clock : end < t_.clock))
                continue;
            if (!k.call) return true;
            if (!originated_.count(*k.call) &&
                !(surely && called.empty() && initiated_.count(*k.call)))
                return true;
        }
        return false;
    }

    void StartTimer(int id) {
        const std::uint32_t timer = ++ops_[id].timer;
        At(kTimeoutMs, [this, id, timer] { TimeOut(id, timer); });
    }

    void Woken(int id) {
        Op& op = ops_[id];
        if (op.done) return;
        if (!op.sent) {
            if (!t_.gate.TakeTurn(op.ticket)) return;
            Send(id);
            StartTimer(id);  // whole again from its request
            return;
        }
        if (op.answered) Judge(id);
    }

    void Send(int id) {
        EXPECT_FALSE(Owed(ops_[id].called, true))
            << "make call " << id << " sent while a call is owed";
        ops_[id].sent = true;
        At(Uniform(0, 5), [this, id] { Exchange(id); });
    }

    // The exchange takes the request.
    void Exchange(int id) {
        if (OneIn(40)) {  // refused: its answer has an error status
            At(Uniform(1, 3), [this, id] { Answer(id, false); });
            return;
        }
        const std::uint32_t call = nextCall_++;
        ops_[id].call = call;
        maker_[call] = id;
        At(Uniform(1, 4), [this, id] { Answer(id, true); });
        std::uint64_t after = Uniform(0, 6);  // its first event may come before the answer
        if (OneIn(8)) {
            ++figures_.lates;
            if (OneIn(4)) return;  // never reported
            after += Uniform(500, 900);
        }
        const std::string called = ops_[id].called;
        const bool fails = OneIn(40);
        for (std::uint16_t type : {kInitiated, kOriginated, fails ? kFailed : kPrivate}) {
            At(after, [this, call, type, called] { Event(call, type, called); });
            after += Uniform(1, 8);
        }
        // The call ends a while after (the client clears it, or the caller hangs up).
        At(after + Uniform(10, 3000), [this, call] { Event(call, kCleared, ""); });
    }

    void Answer(int id, bool accepted) {
        Op& op = ops_[id];
        if (op.done) return;
        if (!accepted) {
            ++figures_.others;
            End(id, Ending::kNoCall);
            return;
        }
        op.answered = true;
        t_.gate.Accepted(op.ticket, kDevice);
        Judge(id);
    }

    void Event(std::uint32_t call, std::uint16_t type, const std::string& called) {
        if (type == kOriginated) originated_.insert(call);
        if (type == kInitiated) initiated_.insert(call);
        t_.Observe(call, type, called);
        if (type == kCleared) return;
        for (Op& op : ops_) {
            if (!op.done && op.answered) Judge(op.id);
        }
    }

    void Judge(int id) {
        const Gate::Verdict v = t_.gate.VerdictOf(ops_[id].ticket);
        if (v.outcome == Outcome::kPending) return;
        const auto maker = maker_.find(v.call);
        EXPECT_TRUE(maker != maker_.end() && maker->second == id)
            << "make call " << id << " got call " << std::hex << v.call << std::dec << ", made for "
            << (maker == maker_.end() ? -1 : maker->second);
        if (v.outcome == Outcome::kResult) {
            ++figures_.results;
        } else {
            ++figures_.others;
        }
        End(id, Ending::kNoCall);
        // The client may clear its call at once: the exchange's events of it still on their way
        // come after the clear.
        if (OneIn(2)) {
            const std::uint32_t call = v.call;
            At(0, [this, call] { Event(call, kCleared, ""); });
        }
    }

    void TimeOut(int id, std::uint32_t timer) {
        Op& op = ops_[id];
        if (op.done || op.timer != timer) return;
        if (op.answered) {
            Judge(id);
            if (op.done) return;
        }
        ++figures_.timeOuts;
        op.timedOutAtExchange = op.sent;
        // At the exchange it keeps the window of its call, ending it when its timer fires
        // again; some clients go before (the clock ends the window then).
        const Ending ending = op.sent ? Ending::kKeeping : Ending::kCallMayCome;
        End(id, ending);
        if (ending == Ending::kKeeping) {
            const Gate::Ticket ticket = op.ticket;
            const bool gone = OneIn(10);
            At(gone ? Uniform(0, kWindowMs) : kWindowMs, [this, ticket, gone] {
                t_.gate.Leave(ticket, gone ? Ending::kCallMayCome : Ending::kWindowOver);
            });
        }
    }

    void End(int id, Ending ending) {
        Op& op = ops_[id];
        op.done = true;
        op.endedAt = t_.clock;
        if (op.ticket != Gate::kNoTicket) t_.gate.Leave(op.ticket, ending);
        const int client = op.client;
        At(Uniform(0, 80), [this, client] { Next(client); });
    }

    std::mt19937_64 rng_;
    int clients_;
    int each_;
    std::vector<std::string> numbers_;
    TestGate t_;
    std::priority_queue<Due> due_;
    std::uint64_t order_ = 0;
    std::vector<Op> ops_;
    std::map<int, int> made_;
    std::map<std::uint32_t, int> maker_;
    std::set<std::uint32_t> originated_;
    std::set<std::uint32_t> initiated_;
    std::uint32_t nextCall_ = 0x1000;
    Figures figures_;
};

TEST(MakeCallGateTest, TwoToSixClientsOnOneDeviceWithLateReportsNeverGetAnotherRequestsCall) {
    const std::vector<std::vector<std::string>> numberSets = {
        {"202"}, {"202", "203"}, {"202", "", "203"}};
    SharedDevice::Figures total;
    for (int clients = 2; clients <= 6; ++clients) {
        for (const auto& numbers : numberSets) {
            for (unsigned seed = 1; seed <= 6; ++seed) {
                SCOPED_TRACE("clients " + std::to_string(clients) + ", numbers " +
                             std::to_string(numbers.size()) + ", seed " + std::to_string(seed));
                SharedDevice run(seed * 7919 + static_cast<unsigned>(clients), clients, 50,
                                 numbers);
                const SharedDevice::Figures f = run.Run();
                total.results += f.results;
                total.refusals += f.refusals;
                total.timeOuts += f.timeOuts;
                total.lates += f.lates;
                if (HasFailure()) return;
            }
        }
    }
    // The runs did what they are for: late calls, refusals and results in numbers.
    EXPECT_GT(total.lates, 500);
    EXPECT_GT(total.refusals, 500);
    EXPECT_GT(total.results, 4 * total.lates);
}

// ---------------------------------------------------------------- bounds

// A day of a busy device: 20,000 make calls, each call cleared, one in a hundred timing out
// before its call comes (late, within the window, or never); a call that began before them all
// goes on the whole day. No result names another's call, a late call costs only refusals of its
// number, the gate stays as small as the calls in progress (and those ended in the last minute),
// and the old call's late events still fit no make call.
TEST(MakeCallGateTest, ADaysCallsMadeAndClearedLeaveTheGateSmall) {
    constexpr int kCalls = 20000;
    // The late make calls add their time-outs and windows to the steps of the day.
    constexpr std::uint64_t kDayMs = 24ull * 3600 * 1000 - 600000;
    TestGate t;
    Gate& gate = t.gate;
    constexpr std::uint32_t kOldCall = 0x10;
    t.Observe(kOldCall, kInitiated);
    t.Observe(kOldCall, kOriginated, "203");
    std::uint32_t next = 0x100;
    std::size_t largest = 0;
    int refused = 0;
    auto cleared = [&](std::uint32_t call) {
        t.Observe(call, kCleared);
        t.Observe(call, kCleared, "", 202);
    };
    for (int n = 0; n < kCalls; ++n) {
        const std::string called = n % 2 == 0 ? "202" : "203";
        Gate::Ticket ticket = Gate::kNoTicket;
        if (n % 100 == 99) {
            // Timed out; its call comes within the window, or never. Make calls of its number
            // are refused meanwhile; then the next one gets its own call.
            ASSERT_EQ(t.Ask(called, &ticket), Turn::kGo) << n;
            gate.Accepted(ticket, kDevice);
            t.clock += kTimeoutMs;
            gate.Leave(ticket, Ending::kCallMayCome);
            const std::uint32_t late = next++;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(t.Ask(called, &ticket), Turn::kRefused) << n;
                ++refused;
                t.clock += kTimeoutMs / 4;
            }
            if ((n / 100) % 2 == 0) {
                t.Made(late, called);
                cleared(late);
            } else {
                t.clock += kWindowMs;
            }
        }
        ASSERT_EQ(t.Ask(called, &ticket), Turn::kGo) << n;
        gate.Accepted(ticket, kDevice);
        t.Made(next, called);
        const Gate::Verdict v = gate.VerdictOf(ticket);
        ASSERT_EQ(v.outcome, Outcome::kResult) << n;
        ASSERT_EQ(v.call, next) << n;
        largest = std::max(largest, gate.CallsRemembered());
        gate.Leave(ticket, Ending::kCallMayCome);
        cleared(next++);
        t.clock += kDayMs / kCalls;
    }
    EXPECT_EQ(refused, kCalls / 100 * 3);
    // The old call, the one of the moment and those ended in the last minute.
    EXPECT_LE(largest, Gate::kEndedKeptMs / (kDayMs / kCalls) + 3);
    t.clock += Gate::kEndedKeptMs;
    t.Observe(kOldCall, kDelivered);
    EXPECT_EQ(gate.CallsRemembered(), 1u);
    EXPECT_EQ(gate.Waiting(), 0u);
    EXPECT_EQ(gate.AtExchange(), 0u);
    EXPECT_EQ(gate.Owed(), 0u);
    EXPECT_EQ(gate.CallsFollowed(), 0u);

    Gate::Ticket ticket = Gate::kNoTicket;
    ASSERT_EQ(t.Ask("203", &ticket), Turn::kGo);
    t.Observe(kOldCall, kPrivate);
    t.Observe(kOldCall, kFailed);
    EXPECT_EQ(gate.VerdictOf(ticket).call, kNone);
}

// Calls whose end never comes (a link lost in their course) and owed calls are bounded by count,
// and go once their time has passed.
TEST(MakeCallGateTest, WhatNeverEndsIsBoundedByCountAndTime) {
    TestGate t;
    Gate& gate = t.gate;
    for (std::uint32_t call = 0x100; call < 0x100 + 2 * Gate::kCallsRemembered; ++call)
        t.Observe(call, kInitiated);
    EXPECT_EQ(gate.CallsRemembered(), Gate::kCallsRemembered);
    // Owed calls of many numbers on one device: the oldest counts as never coming.
    for (std::size_t n = 0; n < 3 * Gate::kOwedPerDevice; ++n) {
        Gate::Ticket ticket = Gate::kNoTicket;
        ASSERT_EQ(t.Ask(std::to_string(3000 + n), &ticket), Turn::kGo);
        gate.Leave(ticket, Ending::kCallMayCome);
    }
    EXPECT_EQ(gate.Owed(), Gate::kOwedPerDevice);
    Gate::Ticket ticket = Gate::kNoTicket;
    EXPECT_EQ(t.Ask("3000", &ticket), Turn::kGo);  // gone first
    gate.Leave(ticket, Ending::kNoCall);
    EXPECT_EQ(t.Ask(std::to_string(3000 + 3 * Gate::kOwedPerDevice - 1), &ticket), Turn::kRefused);

    t.clock += Gate::kCallQuietMs;
    t.Observe(0x50, kInitiated);
    EXPECT_EQ(gate.CallsRemembered(), 1u);
    EXPECT_EQ(gate.Owed(), 0u);
    EXPECT_EQ(gate.CallsFollowed(), 0u);
}

}  // namespace
