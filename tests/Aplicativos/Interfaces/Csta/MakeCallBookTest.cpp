// The server's make-call book: which new call of a device goes to which make call, whoever sent
// them, as the exchange's events show it.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/CstaMakeCallBook.h"

namespace {

constexpr std::uint16_t kDevice = 201;
constexpr auto kInitiated = CtiEvento::CTI_EVT_SERVICE_INITIATED;
constexpr auto kOriginated = CtiEvento::CTI_EVT_ORIGINATED;
constexpr auto kPrivate = CtiEvento::CTI_EVT_PRIVATE_0;
constexpr auto kFailed = CtiEvento::CTI_EVT_FAILED;
constexpr auto kDelivered = CtiEvento::CTI_EVT_DELIVERED;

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

// One step of a case: a make call accepted (`name` with `called`), an event of `call`, or a make
// call's end.
struct Step {
    enum Kind { kAccept, kEvent, kRemove } kind;
    std::string name;
    std::uint32_t call = 0;
    std::uint16_t type = 0;
    std::string called;  // of an accepted make call, or of an originated event
    std::uint16_t device = kDevice;
};

Step Accept(const std::string& name, const std::string& called) {
    return {Step::kAccept, name, 0, 0, called};
}
Step Event(std::uint32_t call, std::uint16_t type, const std::string& called = "") {
    return {Step::kEvent, "", call, type, called};
}
Step EventOn(std::uint16_t device, std::uint32_t call, std::uint16_t type) {
    return {Step::kEvent, "", call, type, "", device};
}
Step End(const std::string& name) {
    return {Step::kRemove, name, 0, 0, ""};
}

struct Expected {
    std::string name;
    CstaMakeCallBook::Outcome outcome;
    std::uint32_t call;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<Expected> expected;
};

using Outcome = CstaMakeCallBook::Outcome;
constexpr std::uint32_t kNone = CstaMakeCallBook::kNoCall;

TEST(MakeCallBookTest, EachMakeCallOfADeviceGetsItsOwnCall) {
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
        {"a make call that ends undecided passes the call it held on to the next",
         {Accept("a", "202"), Accept("b", ""), Event(0x180, kInitiated), End("a"),
          EventOn(kDevice, 0x180, kDelivered)},
         {{"b", Outcome::kResult, 0x180}}},
        {"a call given stays given: its late events complete no later make call",
         {Accept("a", "202"), Event(0x190, kInitiated), Event(0x190, kOriginated, "202"),
          Event(0x190, kPrivate), End("a"), Accept("b", "202"), Event(0x190, kDelivered),
          Event(0x190, kPrivate), Event(0x190, kInitiated)},
         {{"b", Outcome::kPending, kNone}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CstaMakeCallBook book;
        std::map<std::string, CstaMakeCallBook::Ticket> tickets;
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case Step::kAccept:
                    tickets[s.name] = book.Accepted(s.device, s.called);
                    break;
                case Step::kEvent: {
                    const auto data = s.type == kOriginated ? Originated(s.called)
                                                            : std::vector<std::uint8_t>{0, 0, 0};
                    book.Observe(s.call, s.device, s.type, data.data(),
                                 static_cast<std::uint16_t>(data.size()));
                    break;
                }
                case Step::kRemove:
                    book.Remove(tickets.at(s.name));
                    break;
            }
        }
        for (const Expected& e : c.expected) {
            SCOPED_TRACE(e.name);
            const CstaMakeCallBook::Verdict v = book.VerdictOf(tickets.at(e.name));
            EXPECT_EQ(v.outcome, e.outcome);
            EXPECT_EQ(v.call, e.call);
        }
    }
}

// The event cause mark goes to the make call a call is first offered to, and to its owner.
TEST(MakeCallBookTest, AnEventConcernsTheMakeCallItIsOfferedToFirst) {
    CstaMakeCallBook book;
    const auto a = book.Accepted(kDevice, "202");
    const auto b = book.Accepted(kDevice, "203");
    const std::vector<std::uint8_t> none{0, 0, 0};
    book.Observe(0x200, kDevice, kInitiated, none.data(), 3);
    EXPECT_TRUE(book.Concerns(a, 0x200));
    EXPECT_FALSE(book.Concerns(b, 0x200));
    const auto originated = Originated("203");
    book.Observe(0x200, kDevice, kOriginated, originated.data(),
                 static_cast<std::uint16_t>(originated.size()));
    EXPECT_FALSE(book.Concerns(a, 0x200));
    EXPECT_TRUE(book.Concerns(b, 0x200));

    // Ended, its call stays given; the book forgets a device without make calls.
    book.Remove(b);
    EXPECT_TRUE(book.WasGiven(0x200));
    book.Remove(a);
    EXPECT_EQ(book.Waiting(), 0u);
}

}  // namespace
