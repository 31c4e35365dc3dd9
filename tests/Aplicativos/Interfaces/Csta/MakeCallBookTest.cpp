// The server's make-call book: which new call of a device goes to which make call, whoever sent
// them, as the exchange's events show it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/CstaMakeCallBook.h"

namespace {

// Tests of CstaMakeCallBook, the book that matches each accepted make call of a device to one of
// that device's calls as the exchange reports them, run on a clock the test moves by hand.
// TestBook builds the book with a clock callback that reads its own `clock` field, and turns
// (call, type, called) triples into event payloads. The table test plays each case's steps
// (acceptances, events, endings, time-ups, clock moves, mid-way checks) on a fresh book and then
// compares each named make call's verdict and the count of kept places. The other tests check
// which make call an event concerns, that a long run of make calls leaves the book no bigger than
// the calls in progress, and that calls and places that never end are bounded by count and time.
constexpr std::uint16_t kDevice = 201;
constexpr auto kInitiated = CtiEvento::CTI_EVT_SERVICE_INITIATED;
constexpr auto kOriginated = CtiEvento::CTI_EVT_ORIGINATED;
constexpr auto kPrivate = CtiEvento::CTI_EVT_PRIVATE_0;
constexpr auto kFailed = CtiEvento::CTI_EVT_FAILED;
constexpr auto kDelivered = CtiEvento::CTI_EVT_DELIVERED;

// The exchange's originated event: {u16, u16 subject flag, originator, calling, subject,
// called, correlator}.
std::vector<std::uint8_t> Originated(const std::string& called) {
    // The two leading u16 values are little-endian 0 and 0xFFFF, followed by five NUL-terminated
    // strings in the order the comment gives; with called "202" the payload is 4 + 4 + 4 + 1 + 4 +
    // 1 = 18 bytes, and an empty string adds only its NUL.
    std::vector<std::uint8_t> b = {0, 0, 0xFF, 0xFF};
    // Each element is written as a std::string so the braced list deduces as
    // std::initializer_list<std::string>; mixing string literals with std::string() would not
    // deduce.
    for (const std::string& t :
         {std::string("201"), std::string("201"), std::string(), called, std::string()}) {
        b.insert(b.end(), t.begin(), t.end());
        b.push_back(0);
    }
    return b;
}

constexpr auto kCleared = CtiEvento::CTI_EVT_CONNECTION_CLEARED;
using Ending = CstaMakeCallBook::Ending;

// One step of a case: a make call accepted (`name` with `called`), an event of `call`, a make
// call's end, or the clock moved on.
struct Step {
    // A single struct serves every kind of step, and the helpers below fill it by aggregate
    // initialization in field order, so reordering these fields changes what every helper means;
    // fields a kind does not use keep their defaults.
    enum Kind { kAccept, kEvent, kRemove, kClock, kCheck, kTimeUp } kind;
    std::string name;
    std::uint32_t call = 0;
    std::uint16_t type = 0;
    // Observe uses this only when the event type is kOriginated; for other event types it is
    // ignored.
    std::string called;  // of an accepted make call, or of an originated event
    // EventOn is the only helper that sets a device other than kDevice, which lets a case show
    // that another device's events leave this device's make calls alone.
    std::uint16_t device = kDevice;
    // End keeps kCallMayCome, so the ended make call keeps a place for a late call; RequestFailed
    // passes kNoCall.
    Ending ending = Ending::kCallMayCome;
    // Read only by kClock steps, which add it to TestBook::clock.
    std::uint64_t ms = 0;
    // Read only by kCheck steps; for those steps `call` holds the expected call rather than an
    // observed one.
    CstaMakeCallBook::Outcome outcome = CstaMakeCallBook::Outcome::kPending;
};

// The trailing 0, 0 fill `call` and `type` so that `called` lands in its own field.
Step Accept(const std::string& name, const std::string& called) {
    return {Step::kAccept, name, 0, 0, called};
}
// With an empty `called` and a kOriginated type, Observe still builds an originated payload whose
// called string is empty.
Step Event(std::uint32_t call, std::uint16_t type, const std::string& called = "") {
    return {Step::kEvent, "", call, type, called};
}
Step EventOn(std::uint16_t device, std::uint32_t call, std::uint16_t type) {
    return {Step::kEvent, "", call, type, "", device};
}
// The make call has ended: answered, timed out or its client gone.
Step End(const std::string& name) {
    return {Step::kRemove, name, 0, 0, ""};
}
// The exchange said the make call's request failed.
Step RequestFailed(const std::string& name) {
    // Reaches the book as Remove with Ending::kNoCall; per the cases below, this passes any call
    // the make call held undecided on to the next make call.
    return {Step::kRemove, name, 0, 0, "", kDevice, Ending::kNoCall};
}
Step Later(std::uint64_t ms) {
    // Every field up to `ending` is spelled out only so that `ms` can be reached in order.
    return {Step::kClock, "", 0, 0, "", kDevice, Ending::kCallMayCome, ms};
}
// The make call's time is up (it has not ended yet).
Step TimeUp(const std::string& name) {
    return {Step::kTimeUp, name, 0, 0, ""};
}
// The make call's verdict at this point: its outcome and call.
Step Check(const std::string& name, CstaMakeCallBook::Outcome outcome, std::uint32_t call) {
    // The call argument goes into the `call` field, which the kCheck branch compares with the
    // verdict's call.
    return {Step::kCheck, name, call, 0, "", kDevice, Ending::kCallMayCome, 0, outcome};
}

// Verdicts are checked after every step of a case has run, unlike Check steps, which look mid-way.
struct Expected {
    std::string name;
    CstaMakeCallBook::Outcome outcome;
    std::uint32_t call;
};

// `what` is passed to SCOPED_TRACE, so a failed expectation names the case it came from.
struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<Expected> expected;
    // Make calls ended before their call came, still keeping their place at the end.
    std::size_t kept = 0;
};

using Outcome = CstaMakeCallBook::Outcome;
// The call a verdict reports while it names no call, as in pending or unknown outcomes here.
constexpr std::uint32_t kNone = CstaMakeCallBook::kNoCall;
// How long an ended make call's place is kept; the cases expect the place to hold at kKeptMs - 1
// and give way at kKeptMs.
constexpr std::uint64_t kKeptMs = CstaMakeCallBook::kEndedKeptMs;

// A book on a clock the test moves.
struct TestBook {
    // `clock` is declared before `book`, so it already holds 1000 when the book is built, and the
    // callback reads it by reference; each later `t.clock += ...` therefore moves the book's time
    // at once.
    TestBook() : book(Settings(clock)) {}
    static CstaMakeCallBook::Settings Settings(std::uint64_t& clock) {
        CstaMakeCallBook::Settings settings;
        settings.clockMs = [&clock] { return clock; };
        return settings;
    }
    // Events other than kOriginated all get the same three zero bytes; originated events get an
    // Originated(called) payload, built once per called number and cached in `originated`, whose
    // map nodes stay where they are when later entries are added.
    void Observe(std::uint32_t call, std::uint16_t type, const std::string& called = "",
                 std::uint16_t device = kDevice) {
        static const std::vector<std::uint8_t> kNoData{0, 0, 0};
        const std::vector<std::uint8_t>* data = &kNoData;
        if (type == kOriginated) {
            auto known = originated.find(called);
            if (known == originated.end())
                known = originated.emplace(called, Originated(called)).first;
            data = &known->second;
        }
        // The payload size is narrowed to the u16 length the book's Observe takes; every payload
        // built here is well under 65536 bytes.
        book.Observe(call, device, type, data->data(), static_cast<std::uint16_t>(data->size()));
    }
    std::map<std::string, std::vector<std::uint8_t>> originated;
    std::uint64_t clock = 1000;
    CstaMakeCallBook book;
};

TEST(MakeCallBookTest, EachMakeCallOfADeviceGetsItsOwnCall) {
    // In the first case q (for 203) is accepted before p (for 202); the originated event of 0x121
    // names 202, so 0x121 goes to p and 0x120 to q. The called number decides the match, not the
    // order in which the calls were reported.
    const Case cases[] = {
        {"two make calls; the later one's call is reported first",
         {Accept("q", "203"), Accept("p", "202"), Event(0x121, kInitiated),
          Event(0x121, kOriginated, "202"), Event(0x120, kInitiated),
          Event(0x120, kOriginated, "203"), Event(0x121, kPrivate), Event(0x120, kPrivate)},
         {{"q", Outcome::kResult, 0x120}, {"p", Outcome::kResult, 0x121}}},
        {"the same called number twice: the calls go in the order the make calls were sent",
         {Accept("a", "202"), Accept("b", "202"), Event(0x120, kInitiated),
          Event(0x120, kOriginated, "202"), Event(0x121, kInitiated),
          Event(0x121, kOriginated, "202"), Event(0x121, kPrivate), Event(0x120, kPrivate)},
         {{"a", Outcome::kResult, 0x120}, {"b", Outcome::kResult, 0x121}}},
        {"an empty called number after a called one: its service initiated event waits for the "
         "older make call to find its own call, then completes it",
         {Accept("a", "202"), Accept("b", ""), Event(0x120, kInitiated), Event(0x121, kInitiated),
          Event(0x120, kOriginated, "202")},
         {{"a", Outcome::kPending, 0x120}, {"b", Outcome::kResult, 0x121}}},
        {"an empty called number after a called one, the calls reported the other way round",
         {Accept("a", "202"), Accept("b", ""), Event(0x121, kInitiated), Event(0x120, kInitiated),
          Event(0x121, kOriginated, ""), Event(0x120, kOriginated, "202"), Event(0x120, kPrivate)},
         {{"a", Outcome::kResult, 0x120}, {"b", Outcome::kResult, 0x121}}},
        {"without originated events the calls go in order, a repeated event gives nothing twice",
         {Accept("a", "202"), Accept("b", "203"), Event(0x130, kPrivate), Event(0x130, kPrivate),
          Event(0x131, kPrivate)},
         {{"a", Outcome::kResult, 0x130}, {"b", Outcome::kResult, 0x131}}},
        {"a call reported before the make call was accepted is not its own",
         {Event(0x140, kInitiated), Accept("a", "202"), Event(0x140, kPrivate), Accept("b", ""),
          Event(0x140, kInitiated)},
         {{"a", Outcome::kPending, kNone}, {"b", Outcome::kPending, kNone}}},
        {"another number's call is declined, and the make call still gets its own",
         {Accept("a", "202"), Event(0x150, kInitiated), Event(0x150, kOriginated, "555"),
          Event(0x150, kPrivate), Event(0x151, kInitiated), Event(0x151, kOriginated, "202"),
          Event(0x151, kPrivate)},
         {{"a", Outcome::kResult, 0x151}}},
        {"another device's events do nothing",
         {Accept("a", "202"), EventOn(202, 0x160, kInitiated), EventOn(202, 0x160, kPrivate)},
         {{"a", Outcome::kPending, kNone}}},
        {"a failed call fails the make call it belongs to",
         {Accept("a", "202"), Accept("b", "203"), Event(0x170, kInitiated),
          Event(0x170, kOriginated, "203"), Event(0x170, kFailed)},
         {{"a", Outcome::kPending, kNone}, {"b", Outcome::kFailed, 0x170}}},
        {"a make call whose request failed passes the call it held undecided on to the next",
         {Accept("a", "202"), Accept("b", ""), Event(0x180, kInitiated), RequestFailed("a"),
          EventOn(kDevice, 0x180, kDelivered)},
         {{"b", Outcome::kResult, 0x180}}},
        {"a call given stays given: its late events complete no later make call",
         {Accept("a", "202"), Event(0x190, kInitiated), Event(0x190, kOriginated, "202"),
          Event(0x190, kPrivate), End("a"), Accept("b", "202"), Event(0x190, kDelivered),
          Event(0x190, kPrivate), Event(0x190, kInitiated)},
         {{"b", Outcome::kPending, kNone}}},

        // One make call's events come before the next make call is accepted.
        {"the first call's first events come between the two acceptances",
         {Accept("q", "203"), Event(0x120, kInitiated), Accept("p", "202"),
          Event(0x120, kOriginated, "203"), Event(0x121, kInitiated),
          Event(0x121, kOriginated, "202"), Event(0x120, kPrivate), Event(0x121, kPrivate)},
         {{"q", Outcome::kResult, 0x120}, {"p", Outcome::kResult, 0x121}}},
        {"the same called number, the first call's first event between the acceptances",
         {Accept("q", "202"), Event(0x120, kInitiated), Accept("p", "202"),
          Event(0x120, kOriginated, "202"), Event(0x121, kInitiated),
          Event(0x121, kOriginated, "202"), Event(0x121, kPrivate), Event(0x120, kPrivate)},
         {{"q", Outcome::kResult, 0x120}, {"p", Outcome::kResult, 0x121}}},
        {"the first call set up whole before the second make call is accepted",
         {Accept("q", "202"), Event(0x120, kInitiated), Event(0x120, kOriginated, "202"),
          Event(0x120, kPrivate), Accept("p", "202"), Event(0x121, kInitiated),
          Event(0x121, kOriginated, "202"), Event(0x121, kPrivate)},
         {{"q", Outcome::kResult, 0x120}, {"p", Outcome::kResult, 0x121}}},
        {"no called numbers, the first call between the acceptances, the rest interleaved",
         {Accept("q", ""), Event(0x120, kInitiated), Accept("p", ""), Event(0x121, kInitiated),
          Event(0x120, kOriginated, ""), Event(0x121, kOriginated, "")},
         {{"q", Outcome::kResult, 0x120}, {"p", Outcome::kResult, 0x121}}},

        // A make call that ended before its call came (a) keeps its place for its late call
        // (0x130); the next make call of the same number (b, its call 0x131) cannot tell its
        // own call from the late one unless the late one came before b was accepted.
        {"the late call before the next make call is accepted: b gets its own",
         {Accept("a", "202"), End("a"), Event(0x130, kInitiated), Event(0x130, kOriginated, "202"),
          Event(0x130, kPrivate), Accept("b", "202"), Event(0x131, kInitiated),
          Event(0x131, kOriginated, "202"), Event(0x131, kPrivate)},
         {{"b", Outcome::kResult, 0x131}}},
        {"the late call's first event while b is at the exchange: b gets its own",
         {Accept("a", "202"), End("a"), Event(0x130, kInitiated), Accept("b", "202"),
          Event(0x130, kOriginated, "202"), Event(0x130, kPrivate), Event(0x131, kInitiated),
          Event(0x131, kOriginated, "202"), Event(0x131, kPrivate)},
         {{"b", Outcome::kResult, 0x131}}},
        {"the late call after b's acceptance, before b's own: b ends in an error",
         {Accept("a", "202"), End("a"), Accept("b", "202"), Event(0x130, kInitiated),
          Event(0x130, kOriginated, "202"), Event(0x130, kPrivate),
          Check("b", Outcome::kPending, kNone), Event(0x131, kInitiated),
          Event(0x131, kOriginated, "202"), Event(0x131, kPrivate)},
         {{"b", Outcome::kUnknown, kNone}}},
        {"the late call after b's own call's events: b ends in an error, not with the late call",
         {Accept("a", "202"), End("a"), Accept("b", "202"), Event(0x131, kInitiated),
          Event(0x131, kOriginated, "202"), Event(0x131, kPrivate),
          Check("b", Outcome::kPending, kNone), Event(0x130, kInitiated),
          Event(0x130, kOriginated, "202"), Event(0x130, kPrivate)},
         {{"b", Outcome::kUnknown, kNone}}},
        {"the late call's events among b's own: b ends in an error",
         {Accept("a", "202"), End("a"), Accept("b", "202"), Event(0x130, kInitiated),
          Event(0x131, kInitiated), Event(0x130, kOriginated, "202"),
          Event(0x131, kOriginated, "202"), Event(0x130, kPrivate), Event(0x131, kPrivate)},
         {{"b", Outcome::kUnknown, kNone}}},
        {"the late call without originated events: b ends in an error",
         {Accept("a", "202"), End("a"), Accept("b", "202"), Event(0x131, kPrivate),
          Event(0x130, kPrivate)},
         {{"b", Outcome::kUnknown, kNone}}},
        {"the late call of a make call without a called number: b ends in an error",
         {Accept("a", ""), End("a"), Accept("b", ""), Event(0x131, kInitiated),
          Event(0x130, kInitiated)},
         {{"b", Outcome::kUnknown, kNone}}},
        {"b accepted before a timed out is in doubt as well",
         {Accept("a", "202"), Accept("b", "202"), End("a"), Event(0x131, kPrivate),
          Event(0x130, kPrivate)},
         {{"b", Outcome::kUnknown, kNone}}},

        // A call never reported costs one make call: b waits in vain and leaves no place; the
        // make calls after it get their own calls.
        {"a call never reported, then four identical make calls: only the first fails",
         {Accept("a", "202"),
          End("a"),
          Accept("b", "202"),
          Event(0x131, kInitiated),
          Event(0x131, kOriginated, "202"),
          Event(0x131, kPrivate),
          Check("b", Outcome::kPending, kNone),
          End("b"),
          Accept("c", "202"),
          Event(0x132, kInitiated),
          Event(0x132, kOriginated, "202"),
          Event(0x132, kPrivate),
          Check("c", Outcome::kResult, 0x132),
          End("c"),
          Accept("d", "202"),
          Event(0x133, kPrivate),
          Check("d", Outcome::kResult, 0x133),
          End("d"),
          Accept("e", "202"),
          Event(0x134, kPrivate)},
         {{"e", Outcome::kResult, 0x134}}},
        {"a call never reported, c accepted before b's own call: c's call waits for b's end",
         {Accept("a", "202"), End("a"), Accept("b", "202"), Accept("c", "202"),
          Event(0x131, kPrivate), Event(0x132, kInitiated), Event(0x132, kOriginated, "202"),
          Event(0x132, kPrivate), Check("c", Outcome::kPending, kNone), End("b")},
         {{"c", Outcome::kResult, 0x132}}},
        {"a call never reported, c's time up before b's: b gives c its call and fails",
         {Accept("a", "202"), End("a"), Accept("b", "202"), Accept("c", "202"),
          Event(0x131, kPrivate), Event(0x132, kPrivate), Check("c", Outcome::kPending, kNone),
          TimeUp("c"), Check("c", Outcome::kResult, 0x132), Check("b", Outcome::kUnknown, kNone),
          End("b"), End("c"), Accept("d", "202"), Event(0x133, kPrivate)},
         {{"c", Outcome::kPending, kNone}, {"d", Outcome::kResult, 0x133}}},
        {"the late call after c's own: neither b nor c can tell, neither gets a call",
         {Accept("a", "202"), End("a"), Accept("b", "202"), Accept("c", "202"),
          Event(0x131, kPrivate), Event(0x132, kPrivate), Event(0x130, kPrivate)},
         {{"b", Outcome::kUnknown, kNone}, {"c", Outcome::kUnknown, kNone}}},
        {"the late call before c's acceptance, two calls after it: c cannot tell which is its own",
         {Accept("a", "202"), End("a"), Accept("b", "202"), Event(0x130, kPrivate),
          Accept("c", "202"), Event(0x131, kPrivate), Event(0x132, kPrivate),
          Check("b", Outcome::kUnknown, kNone), End("b"), Event(0x133, kPrivate)},
         {{"c", Outcome::kUnknown, kNone}}},
        {"two places kept, their calls never reported: b fails, c and d get their calls",
         {Accept("a1", "202"), Accept("a2", "202"), End("a1"), End("a2"), Accept("b", "202"),
          Event(0x131, kPrivate), End("b"), Accept("c", "202"), Event(0x132, kPrivate),
          Check("c", Outcome::kResult, 0x132), End("c"), Accept("d", "202"),
          Event(0x133, kPrivate)},
         {{"d", Outcome::kResult, 0x133}}},
        {"two places kept, both late calls after b's own: b ends in an error",
         {Accept("a1", "202"), Accept("a2", "202"), End("a1"), End("a2"), Accept("b", "202"),
          Event(0x131, kPrivate), Event(0x12F, kPrivate), Event(0x130, kPrivate)},
         {{"b", Outcome::kUnknown, kNone}}},
        {"b times out before either call: it keeps a place, and the next is in doubt of it",
         {Accept("a", "202"), End("a"), Accept("b", "202"), End("b"), Accept("c", "202"),
          Event(0x130, kPrivate), Event(0x131, kPrivate), Event(0x132, kPrivate)},
         {{"c", Outcome::kUnknown, kNone}}},
        {"b's request failed: the place puts the next one in doubt instead",
         {Accept("a", "202"), End("a"), Accept("b", "202"), RequestFailed("b"), Accept("c", "202"),
          Event(0x132, kPrivate), Event(0x130, kPrivate)},
         {{"c", Outcome::kUnknown, kNone}}},
        {"a make call that timed out holding its call undecided takes it when it is settled",
         {Accept("a", "202"), Accept("b", ""), Event(0x140, kInitiated), End("a"),
          Event(0x140, kOriginated, "202"), Event(0x141, kInitiated)},
         {{"b", Outcome::kResult, 0x141}}},
        {"a place kept for another number lets the next make call's call by",
         {Accept("a", "202"), End("a"), Accept("b", "203"), Event(0x150, kInitiated),
          Event(0x150, kOriginated, "203"), Event(0x150, kPrivate)},
         {{"b", Outcome::kResult, 0x150}},
         1},
        {"a place kept gives way once its time has passed",
         {Accept("a", "202"), End("a"), Later(kKeptMs), Accept("b", "202"),
          Event(0x160, kInitiated), Event(0x160, kOriginated, "202"), Event(0x160, kPrivate)},
         {{"b", Outcome::kResult, 0x160}}},
        {"a place kept gives way while the next make call waits",
         {Accept("a", "202"), Accept("b", "202"), End("a"), Later(kKeptMs), Event(0x160, kPrivate)},
         {{"b", Outcome::kResult, 0x160}}},
        {"a place is kept until its time has passed",
         {Accept("a", "202"), End("a"), Later(kKeptMs - 1), Accept("b", "202"),
          Event(0x160, kPrivate)},
         {{"b", Outcome::kPending, kNone}}},

        // A call is forgotten at its end.
        {"a call cleared is forgotten: a new call of the same id is a new call",
         {Accept("a", "202"), Event(0x170, kInitiated), Event(0x170, kOriginated, "202"),
          Event(0x170, kPrivate), End("a"), Event(0x170, kCleared), EventOn(202, 0x170, kCleared),
          Accept("b", "202"), Event(0x170, kInitiated), Event(0x170, kOriginated, "202"),
          Event(0x170, kPrivate)},
         {{"b", Outcome::kResult, 0x170}}},
        {"a service initiated event repeated starts nothing new",
         {Accept("a", ""), Event(0x177, kInitiated), End("a"), Accept("b", ""),
          Event(0x177, kInitiated)},
         {{"b", Outcome::kPending, kNone}}},
        {"a call id used again without its clear: a new call, not one given",
         {Accept("a", "202"), Event(0x175, kInitiated), Event(0x175, kOriginated, "202"),
          Event(0x175, kPrivate), End("a"), Accept("b", "202"), Event(0x175, kInitiated),
          Event(0x175, kOriginated, "202"), Event(0x175, kPrivate)},
         {{"b", Outcome::kResult, 0x175}}},
        {"a call id used again, the old call seen on another device and never cleared",
         {EventOn(202, 0x176, kDelivered), Accept("a", "202"), Event(0x176, kInitiated),
          Event(0x176, kOriginated, "202"), Event(0x176, kPrivate)},
         {{"a", Outcome::kResult, 0x176}}},
        {"a call failed is forgotten once it has failed its make call",
         {Accept("a", "202"), Event(0x171, kInitiated), Event(0x171, kFailed), End("a"),
          Accept("b", "202"), Event(0x171, kInitiated), Event(0x171, kOriginated, "202"),
          Event(0x171, kPrivate)},
         {{"b", Outcome::kResult, 0x171}}},
        {"an old call's failure fits no make call accepted after it was first seen",
         {Event(0x172, kInitiated), Accept("a", "202"), Event(0x172, kFailed),
          Event(0x172, kCleared), Event(0x173, kPrivate)},
         {{"a", Outcome::kResult, 0x173}}},
        {"the cleared events of a call forgotten bring nothing back",
         {Accept("a", ""), Event(0x174, kCleared), EventOn(202, 0x174, kCleared),
          Event(0x174, kInitiated)},
         {{"a", Outcome::kResult, 0x174}}},
    };
    // A fresh TestBook per case, so no call, place or clock time carries over from one case to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestBook t;
        // Tickets are found by name; std::map::at throws when a step names a make call that no
        // Accept step created, and gtest reports that as a failure.
        std::map<std::string, CstaMakeCallBook::Ticket> tickets;
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case Step::kAccept:
                    // Reusing a name overwrites the earlier ticket, after which later steps can
                    // reach only the newer make call.
                    tickets[s.name] = t.book.Accepted(s.device, s.called);
                    break;
                case Step::kEvent:
                    t.Observe(s.call, s.type, s.called, s.device);
                    break;
                case Step::kRemove:
                    // The ending chosen by End or RequestFailed decides whether the book keeps a
                    // place for the make call.
                    t.book.Remove(tickets.at(s.name), s.ending);
                    break;
                case Step::kClock:
                    // Only the test's field changes; the book notices the new time the next time
                    // it reads its clock callback.
                    t.clock += s.ms;
                    break;
                case Step::kTimeUp:
                    t.book.TimeUp(tickets.at(s.name));
                    break;
                // The braces give `v` and the nested SCOPED_TRACE their own scope inside the
                // switch, so the trace covers only this check's expectations.
                case Step::kCheck: {
                    SCOPED_TRACE("at its check: " + s.name);
                    const CstaMakeCallBook::Verdict v = t.book.VerdictOf(tickets.at(s.name));
                    EXPECT_EQ(v.outcome, s.outcome);
                    EXPECT_EQ(v.call, s.call);
                    break;
                }
            }
        }
        // Only the make calls listed in `expected` are checked; other names in the case go
        // unchecked at the end.
        for (const Expected& e : c.expected) {
            SCOPED_TRACE(e.name);
            const CstaMakeCallBook::Verdict v = t.book.VerdictOf(tickets.at(e.name));
            EXPECT_EQ(v.outcome, e.outcome);
            EXPECT_EQ(v.call, e.call);
        }
        // Checked for every case, so the default of zero asserts that no place is left kept unless
        // a case says so.
        EXPECT_EQ(t.book.Kept(), c.kept);
    }
}

// The event cause mark goes to the make call a call is first offered to, and to its owner.
TEST(MakeCallBookTest, AnEventConcernsTheMakeCallItIsOfferedToFirst) {
    TestBook t;
    CstaMakeCallBook& book = t.book;
    // Two make calls on the same device with different called numbers, accepted in this order.
    const auto a = book.Accepted(kDevice, "202");
    const auto b = book.Accepted(kDevice, "203");
    // With no called number known yet, the call is offered to the older make call a, so the event
    // mark concerns a.
    t.Observe(0x200, kInitiated);
    EXPECT_TRUE(book.Concerns(a, 0x200));
    EXPECT_FALSE(book.Concerns(b, 0x200));
    // The originated event names 203, which moves the call to b: the mark now concerns b and no
    // longer a.
    t.Observe(0x200, kOriginated, "203");
    EXPECT_FALSE(book.Concerns(a, 0x200));
    EXPECT_TRUE(book.Concerns(b, 0x200));

    // Ended, its call stays given; one ended without its call keeps its place for a while; the
    // book forgets a device without make calls.
    book.Remove(b, Ending::kCallMayCome);
    EXPECT_TRUE(book.WasGiven(0x200));
    // a ended without a call of its own, so it waits no longer but keeps a place: Waiting 0, Kept
    // 1.
    book.Remove(a, Ending::kCallMayCome);
    EXPECT_EQ(book.Waiting(), 0u);
    EXPECT_EQ(book.Kept(), 1u);
    // After the clock has moved by kKeptMs and an event of the call has come, the place is gone,
    // and the call's clear leaves the book with no calls remembered or followed.
    t.clock += kKeptMs;
    t.Observe(0x200, kCleared);
    EXPECT_EQ(book.Kept(), 0u);
    EXPECT_FALSE(book.WasGiven(0x200));
    EXPECT_EQ(book.CallsRemembered(), 0u);
    EXPECT_EQ(book.CallsFollowed(), 0u);
}

// A day of a busy device: 100,000 make calls, each call cleared, one in a hundred timing out
// before its call comes (late in each order, or never); a call that began before them all goes
// on the whole day. No result names another's call, a late call costs at most the next make
// call, the book stays as small as the calls in progress, and the old call's late events still
// fit no make call.
TEST(MakeCallBookTest, ADaysCallsMadeAndClearedLeaveTheBookSmall) {
    // 100,000 make calls, with every hundredth timed out; that gives 1,000 timed-out rounds.
    constexpr int kCalls = 100000;
    // A day less one minute; each make call moves the clock by 86,340,000 / 100,000 = 863 ms after
    // integer division.
    constexpr std::uint64_t kDayMs = 24ull * 3600 * 1000 - 60000;
    TestBook t;
    CstaMakeCallBook& book = t.book;
    // This call starts and originates to 203 before any make call is accepted and is never
    // cleared, so it stays remembered the whole run.
    constexpr std::uint32_t kOldCall = 0x10;
    t.Observe(kOldCall, kInitiated);
    t.Observe(kOldCall, kOriginated, "203");
    // Call ids are handed out in rising order from 0x100; a timed-out round uses two of them.
    std::uint32_t next = 0x100;
    std::size_t largest = 0;
    int failed = 0;
    auto made = [&](std::uint32_t call, const std::string& called) {
        t.Observe(call, kInitiated);
        t.Observe(call, kOriginated, called);
        t.Observe(call, kPrivate);
    };
    // Clears the call on this device and then on the other party's device 202.
    auto cleared = [&](std::uint32_t call) {
        t.Observe(call, kCleared);
        t.Observe(call, kCleared, "", 202);
    };
    for (int n = 0; n < kCalls; ++n) {
        // Even-numbered make calls dial 202 and odd-numbered ones dial 203.
        const std::string called = n % 2 == 0 ? "202" : "203";
        // True for n = 99, 199, ..., 99999, so 1,000 rounds.
        if (n % 100 == 99) {
            // Timed out: its call comes before the next make call is accepted (and goes to the
            // place kept), after it, after the next one's own call, or never. The next one gets
            // its own call or ends in an error, never with the late call.
            const int order = (n / 100) % 4;
            // Accepted and removed at once with kCallMayCome, so the book keeps a place for its
            // call `next`.
            const auto late = book.Accepted(kDevice, called);
            book.Remove(late, Ending::kCallMayCome);
            if (order == 0) made(next, called);
            const auto ticket = book.Accepted(kDevice, called);
            if (order == 1) made(next, called);
            made(next + 1, called);
            if (order == 2) made(next, called);
            const CstaMakeCallBook::Verdict v = book.VerdictOf(ticket);
            // Whatever the order, the verdict must never name the late call `next`.
            ASSERT_NE(v.call, next) << n;
            // Only when the late call came before the ticket was accepted can the ticket get its
            // own call, next + 1.
            if (order == 0) {
                ASSERT_EQ(v.outcome, Outcome::kResult) << n;
                ASSERT_EQ(v.call, next + 1) << n;
            } else {
                // Orders 1 to 3 must end without a result; 3 of every 4 rounds count as failures.
                ASSERT_NE(v.outcome, Outcome::kResult) << n;
                ++failed;
            }
            // The ticket is removed before its calls are cleared, matching the order used in the
            // other rounds.
            book.Remove(ticket, Ending::kCallMayCome);
            if (order != 3) cleared(next);
            cleared(next + 1);
            next += 2;
        } else {
            const auto ticket = book.Accepted(kDevice, called);
            made(next, called);
            const CstaMakeCallBook::Verdict v = book.VerdictOf(ticket);
            ASSERT_EQ(v.outcome, Outcome::kResult) << n;
            ASSERT_EQ(v.call, next) << n;
            // Measured while the current call is remembered and before it is cleared, so this
            // records the peak; it is expected to be the old call plus the current one.
            largest = std::max(largest, book.CallsRemembered());
            book.Remove(ticket, Ending::kCallMayCome);
            cleared(next);
            next += 1;
        }
        // The clock moves on after every make call, so kept places and quiet calls age through the
        // day.
        t.clock += kDayMs / kCalls;
    }
    // 1,000 rounds times 3/4 gives 750 failures, one per round of orders 1, 2 and 3.
    EXPECT_EQ(failed, kCalls / 100 * 3 / 4);
    // The old call and the one of the moment.
    EXPECT_LE(largest, 2u);
    // Only kOldCall is left remembered; every other call has been cleared or, in order 3, was
    // never reported.
    EXPECT_EQ(book.CallsRemembered(), 1u);
    EXPECT_EQ(book.Waiting(), 0u);
    EXPECT_EQ(book.Kept(), 0u);
    EXPECT_EQ(book.CallsFollowed(), 0u);

    // A make call accepted after the old call was first seen; the old call's late private and
    // failed events must not give it that call or fail it.
    const auto ticket = book.Accepted(kDevice, "202");
    t.Observe(kOldCall, kPrivate);
    t.Observe(kOldCall, kFailed);
    EXPECT_EQ(book.VerdictOf(ticket).call, kNone);
}

// Calls whose end never comes (a link lost in their course) and make calls whose call never
// comes are bounded by count, and go once their time has passed.
TEST(MakeCallBookTest, WhatNeverEndsIsBoundedByCountAndTime) {
    // Covers the two kinds of state that never end on their own: calls that are never cleared and
    // places that are kept and never claimed.
    TestBook t;
    CstaMakeCallBook& book = t.book;
    // 2 * kCallsRemembered distinct calls started and never cleared; the book is expected to hold
    // no more than kCallsRemembered of them.
    for (std::uint32_t call = 0x100; call < 0x100 + 2 * CstaMakeCallBook::kCallsRemembered; ++call)
        t.Observe(call, kInitiated);
    EXPECT_EQ(book.CallsRemembered(), CstaMakeCallBook::kCallsRemembered);
    // Three times the per-device limit of make calls, each ended at once with kCallMayCome; the
    // kept places are expected to stop at kEndedKeptPerDevice.
    for (std::size_t n = 0; n < 3 * CstaMakeCallBook::kEndedKeptPerDevice; ++n)
        book.Remove(book.Accepted(kDevice, "202"), Ending::kCallMayCome);
    EXPECT_EQ(book.Kept(), CstaMakeCallBook::kEndedKeptPerDevice);
    EXPECT_EQ(book.Waiting(), 0u);

    // After kCallQuietMs, a single new event leaves only that call remembered, and the test
    // expects the kept places and followed calls to be gone as well.
    t.clock += CstaMakeCallBook::kCallQuietMs;
    t.Observe(0x50, kInitiated);
    EXPECT_EQ(book.CallsRemembered(), 1u);
    EXPECT_EQ(book.Kept(), 0u);
    EXPECT_EQ(book.CallsFollowed(), 0u);
}

}  // namespace
