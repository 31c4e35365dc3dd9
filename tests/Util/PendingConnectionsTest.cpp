// The table of connections without a login: a newcomer is always admitted; when the table is
// full, the address past its share, or else the one holding the most, gives its oldest waiting
// place, and that connection is closed through its hook.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Util/LogLimiter.h"
#include "Util/PendingConnections.h"
#include "support/DebugCapture.h"

namespace {

// Connections named "<address>#<n>", their places, and which of them were closed. A closed
// connection gives its place back at the next Open (its client has gone) unless `slowClose`.
class Table {
public:
    // Without a grace unless one is given; the clock is `now`, moved by the test.
    Table(std::size_t perAddress, std::size_t total, double grace = 0.0)
        : pending(perAddress, total, grace, [this] { return now; }) {}

    // Admits one connection of the address; answers its name and what it took.
    std::string Open(const std::string& address, PendingConnections::Eviction* eviction = nullptr) {
        if (!slowClose) {
            for (; gone < closed.size(); ++gone)
                places[closed[gone]].Release();
        }
        const std::string name = address + "#" + std::to_string(++opened[address]);
        places[name] = pending.Admit(
            address, [this, name] { closed.push_back(name); }, eviction);
        return name;
    }

    double now = 0.0;
    bool slowClose = false;
    std::size_t gone = 0;
    PendingConnections pending;
    std::map<std::string, int> opened;
    std::map<std::string, PendingConnections::Place> places;
    std::vector<std::string> closed;
};

TEST(PendingConnections, NewcomerTakesThePlaceOfTheOldestOfTheAddressHoldingTheMost) {
    const struct Case {
        const char* why;
        std::vector<std::string> held;  // addresses, in the order of their admission
        std::string newcomer;
        std::string closed;  // "" when nobody is closed
    } cases[] = {
        {"room in the total: nobody goes, however many one address holds",
         {"a", "a", "a", "a", "a"},
         "a",
         ""},
        {"full: the address that holds the most loses its oldest",
         {"a", "b", "b", "c", "b", "a"},
         "d",
         "b#1"},
        {"tie between addresses: the one whose oldest is the oldest",
         {"b", "a", "a", "b", "c", "c"},
         "d",
         "b#1"},
        {"tie the other way round", {"a", "b", "b", "a", "c", "c"}, "d", "a#1"},
        {"a newcomer of the address holding the most loses its own oldest",
         {"a", "a", "a", "b", "b", "c"},
         "a",
         "a#1"},
        {"a newcomer past its share loses its own, even when another holds more",
         {"b", "b", "b", "b", "a", "a"},
         "a",
         "a#1"},
        {"a newcomer below its share takes from the one holding the most",
         {"b", "b", "b", "b", "a", "c"},
         "a",
         "b#1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Table t(2, 6);
        for (const std::string& address : c.held)
            t.Open(address);
        PendingConnections::Eviction eviction;
        const std::string name = t.Open(c.newcomer, &eviction);
        EXPECT_TRUE(t.places[name].Held());
        EXPECT_EQ(eviction.any, !c.closed.empty());
        if (c.closed.empty()) {
            EXPECT_TRUE(t.closed.empty());
            continue;
        }
        ASSERT_EQ(t.closed.size(), 1u);
        EXPECT_EQ(t.closed[0], c.closed);
        EXPECT_EQ(eviction.address, c.closed.substr(0, c.closed.find('#')));
        EXPECT_EQ(eviction.own, eviction.address == c.newcomer);
        // The total stays where it was.
        EXPECT_EQ(t.pending.Count(), 6u);
        EXPECT_EQ(t.pending.Evicted(), 1u);
    }
}

TEST(PendingConnections, ManyAddressesChurningKeepTheirShareAndLeaveANewcomerIn) {
    // 40 addresses re-open 8 connections each, over and over, into 75 places; a newcomer of
    // another address keeps its one place however long the churn goes on.
    Table t(8, 75);
    const std::string newcomer = t.Open("client");
    for (int round = 0; round < 50; ++round) {
        for (int a = 0; a < 40; ++a) {
            for (int k = 0; k < 8; ++k)
                t.Open("10.0.0." + std::to_string(a));
        }
    }
    EXPECT_EQ(t.pending.Count(), 75u);
    EXPECT_EQ(t.pending.CountOf("client"), 1u);
    for (int a = 0; a < 40; ++a)
        EXPECT_LE(t.pending.CountOf("10.0.0." + std::to_string(a)), 8u) << a;
    for (const std::string& name : t.closed)
        EXPECT_NE(name, newcomer);
}

TEST(PendingConnections, BusyPlacesAreNotTakenAndAreNewestWhenWaitingAgain) {
    Table t(0, 3);
    t.Open("a");
    t.Open("a");
    t.Open("b");
    t.places["a#1"].SetBusy(true);
    t.places["a#2"].SetBusy(true);
    // a's places are busy: b's one waiting place goes, although a holds the most.
    t.Open("c");
    EXPECT_EQ(t.closed, std::vector<std::string>{"b#1"});
    // a#1 waits again, as the newest place: a and c hold one waiting place each, and c's is
    // the older.
    t.places["a#1"].SetBusy(false);
    t.Open("d");
    EXPECT_EQ(t.closed.back(), "c#1");
    // Every place busy: the newcomer is refused and nobody goes.
    t.places["a#1"].SetBusy(true);
    t.places["d#1"].SetBusy(true);
    const std::string e = t.Open("e");
    EXPECT_FALSE(t.places[e].Held());
    EXPECT_EQ(t.pending.Refused(), 1u);
    EXPECT_EQ(t.closed.size(), 2u);
}

TEST(PendingConnections, GivesPlacesBackOnceAtLoginOrWhenTheConnectionGoes) {
    Table t(2, 3);
    t.Open("a");
    t.Open("a");
    t.Open("b");
    // A login gives the place back at once; a second release changes nothing.
    t.places["a#1"].Release();
    t.places["a#1"].Release();
    EXPECT_EQ(t.pending.CountOf("a"), 1u);
    EXPECT_EQ(t.pending.Count(), 2u);
    // A moved place is given back once, by its new holder.
    PendingConnections::Place moved = std::move(t.places["a#2"]);
    EXPECT_FALSE(t.places["a#2"].Held());
    EXPECT_EQ(t.pending.Count(), 2u);
    { PendingConnections::Place gone = std::move(moved); }
    EXPECT_EQ(t.pending.CountOf("a"), 0u);
    // A taken place given back later (the connection goes after its close) changes nothing.
    t.Open("c");
    t.Open("c");
    t.Open("d");
    ASSERT_EQ(t.closed.size(), 1u);
    t.places[t.closed[0]].Release();
    EXPECT_EQ(t.pending.Count(), 3u);
    t.places.clear();
    EXPECT_EQ(t.pending.Count(), 0u);
}

TEST(PendingConnections, NewLimitsHoldForNewAdmissionsAndZeroMeansNone) {
    Table t(1, 1);
    t.Open("a");
    t.pending.SetLimits(0, 0);
    for (int i = 0; i < 100; ++i)
        t.Open("a");
    EXPECT_EQ(t.pending.CountOf("a"), 101u);
    EXPECT_TRUE(t.closed.empty());
    // A lower total leaves the places held; each newcomer then takes one place, so the count
    // does not grow.
    t.pending.SetLimits(50, 50);
    t.Open("b");
    EXPECT_EQ(t.pending.Count(), 101u);
    EXPECT_EQ(t.closed, std::vector<std::string>{"a#1"});
}

TEST(PendingConnections, NobodyIsRefusedWhileAsManyAreClosingAsTheTotal) {
    // Closed connections whose clients have not gone yet still hold their ids: once as many are
    // closing as the total the table says so, and an admission still takes a place, whatever
    // its address.
    Table t(2, 4);
    t.slowClose = true;
    for (int i = 0; i < 8; ++i)
        t.Open("flood");
    EXPECT_EQ(t.pending.Closing(), 4u);
    EXPECT_TRUE(t.pending.ClosingFull());
    for (const char* address : {"flood", "client"}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(t.places[t.Open(address)].Held());
    }
    EXPECT_EQ(t.pending.Refused(), 0u);
    // The clients of the closed connections go: the table is no longer full of closing ones.
    for (const std::string& name : t.closed)
        t.places[name].Release();
    EXPECT_EQ(t.pending.Closing(), 0u);
    EXPECT_FALSE(t.pending.ClosingFull());
}

TEST(PendingConnections, AThousandAddressesWithSlowTeardownStayWithinTwiceTheTotal) {
    // An accepting thread that stops while ClosingFull, as the servers do, and a teardown that
    // gives one closed place back for every three admissions: the places and the closing ones
    // never pass twice the total, and nobody is refused.
    Table t(8, 75);
    t.slowClose = true;
    std::size_t most = 0;
    int admitted = 0;
    for (int round = 0; round < 5; ++round) {
        for (int a = 0; a < 1000;) {
            if (!t.pending.AdmitWaits()) {
                EXPECT_TRUE(t.places[t.Open("10.0." + std::to_string(a / 250) + "." +
                                            std::to_string(a % 250))]
                                .Held());
                ++a;
                ++admitted;
            }
            if ((admitted % 3 == 0 || t.pending.ClosingFull()) && t.gone < t.closed.size())
                t.places[t.closed[t.gone++]].Release();
            most = std::max(most, t.pending.Count() + t.pending.Closing());
        }
    }
    EXPECT_LE(most, 2u * 75u);
    EXPECT_EQ(t.pending.Refused(), 0u);
    EXPECT_GT(t.pending.Evicted(), 1000u);
}

TEST(PendingConnections, ALoginBeingCheckedOrArrivedStaysAndAnAnsweredOneGoesFirst) {
    // (state of a#1, newcomer, closed, why): a, b and c hold one place each, a's the oldest; the
    // total is 3, the share 2.
    enum class Step { kNone, kBusy, kArrived, kAnswered, kBusyThenWaiting };
    const struct Case {
        Step step;
        const char* newcomer;
        const char* closed;
        const char* why;
    } cases[] = {
        {Step::kNone, "d", "a#1", "the oldest waiting place goes"},
        {Step::kBusy, "d", "b#1", "a login being checked is not taken"},
        {Step::kArrived, "d", "b#1", "a login that has arrived unread is not taken"},
        {Step::kBusyThenWaiting, "d", "b#1", "waiting again after a check: the newest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Table t(2, 3);
        bool arrived = false;
        t.places["a#1"] = t.pending.Admit(
            "a", [&t] { t.closed.push_back("a#1"); }, nullptr, [&arrived] { return arrived; });
        t.opened["a"] = 1;
        t.Open("b");
        t.Open("c");
        if (c.step == Step::kBusy || c.step == Step::kBusyThenWaiting)
            t.places["a#1"].SetBusy(true);
        if (c.step == Step::kBusyThenWaiting) t.places["a#1"].SetBusy(false);
        if (c.step == Step::kArrived) arrived = true;
        t.Open(c.newcomer);
        ASSERT_EQ(t.closed.size(), 1u);
        EXPECT_EQ(t.closed[0], c.closed);
    }

    // A refused login's place goes before any waiting one, even of the address holding the
    // most, and a newcomer past its share takes its own answered place first.
    Table t(3, 5);
    for (const char* address : {"a", "a", "a", "b", "c"})
        t.Open(address);
    t.places["c#1"].SetAnswered();
    t.Open("d");
    EXPECT_EQ(t.closed, std::vector<std::string>{"c#1"});
    t.places["a#3"].SetAnswered();
    t.Open("a");
    EXPECT_EQ(t.closed.back(), "a#3");
    // A place being checked and answered again is answered no more once it waits.
    t.places["b#1"].SetAnswered();
    t.places["b#1"].SetBusy(true);
    t.places["b#1"].SetBusy(false);
    t.Open("e");
    EXPECT_EQ(t.closed.back(), "a#1");
}

TEST(PendingConnections, AConnectionJustAcceptedHasAMomentToSendItsLogin) {
    Table t(0, 2, 0.1);
    t.Open("a");
    t.now = 0.05;
    t.Open("b");
    // a is past its grace, b is not: a goes.
    t.now = 0.12;
    EXPECT_FALSE(t.pending.AdmitWaits());
    t.Open("c");
    EXPECT_EQ(t.closed, std::vector<std::string>{"a#1"});
    // b and c are both within their grace: the servers wait, and an admission now is refused.
    t.now = 0.14;
    EXPECT_TRUE(t.pending.AdmitWaits());
    EXPECT_FALSE(t.places[t.Open("d")].Held());
    // An answered place goes whatever its age.
    t.places["c#1"].SetAnswered();
    EXPECT_FALSE(t.pending.AdmitWaits());
    EXPECT_TRUE(t.places[t.Open("e")].Held());
    EXPECT_EQ(t.closed.back(), "c#1");
    // Past the grace of b, it goes.
    t.now = 0.16;
    EXPECT_FALSE(t.pending.AdmitWaits());
    EXPECT_TRUE(t.places[t.Open("f")].Held());
    EXPECT_EQ(t.closed.back(), "b#1");
}

TEST(PendingConnections, ARenewedPlaceIsTheNewestOfItsAddress) {
    Table t(0, 2);
    t.Open("a");
    t.Open("a");
    t.places["a#1"].Renew();
    t.Open("b");
    EXPECT_EQ(t.closed, std::vector<std::string>{"a#2"});
}

TEST(PendingConnections, PlacesWithoutACloseAreNeverTaken) {
    PendingConnections pending(0, 1);
    PendingConnections::Place fixed = pending.Admit("a", {});
    EXPECT_TRUE(fixed.Held());
    EXPECT_FALSE(pending.Admit("b", [] {}).Held());
}

// An address in good standing goes last: a stranger never takes a known peer's place (it is
// refused when only those are left), a known newcomer takes a stranger's first, and among the
// known the usual rule holds (its own past the share, else the address holding the most).
TEST(PendingConnections, KnownPlacesGoLastAndOnlyToKnownNewcomers) {
    const struct Case {
        const char* why;
        std::vector<std::pair<std::string, bool>> held;  // (address, known), in order
        std::pair<std::string, bool> newcomer;
        std::string closed;  // "" when the newcomer is refused
    } cases[] = {
        {"a stranger takes the strangers' oldest, not the older known one",
         {{"k", true}, {"a", false}, {"b", false}, {"b", false}},
         {"c", false},
         "b#1"},
        {"however many one known address holds",
         {{"k", true}, {"k", true}, {"k", true}, {"a", false}},
         {"c", false},
         "a#1"},
        {"only known places: a stranger is refused",
         {{"k", true}, {"k", true}, {"j", true}, {"j", true}},
         {"c", false},
         ""},
        {"past its share, a stranger still takes no known place of its own address",
         {{"a", true}, {"a", true}, {"a", true}, {"b", false}},
         {"a", false},
         "b#1"},
        {"a known newcomer takes a stranger's before a known one's, even past its share",
         {{"k", true}, {"k", true}, {"k", true}, {"a", false}},
         {"k", true},
         "a#1"},
        {"only known places: a known newcomer past its share takes its own oldest",
         {{"k", true}, {"j", true}, {"j", true}, {"k", true}, {"k", true}},
         {"k", true},
         "k#1"},
        {"only known places: below its share, the known address holding the most",
         {{"j", true}, {"j", true}, {"j", true}, {"k", true}},
         {"m", true},
         "j#1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PendingConnections pending(3, c.held.size(), 0.0);
        std::map<std::string, int> opened;
        std::map<std::string, PendingConnections::Place> places;
        std::vector<std::string> closed;
        const auto open = [&](const std::pair<std::string, bool>& who,
                              PendingConnections::Eviction* eviction = nullptr) {
            const std::string name = who.first + "#" + std::to_string(++opened[who.first]);
            places[name] = pending.Admit(
                who.first, [&closed, name] { closed.push_back(name); }, eviction, {}, who.second);
            return name;
        };
        for (const auto& held : c.held)
            open(held);
        PendingConnections::Eviction eviction;
        const std::string name = open(c.newcomer, &eviction);
        EXPECT_EQ(places[name].Held(), !c.closed.empty());
        EXPECT_EQ(closed, c.closed.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.closed});
        if (!c.closed.empty()) {
            const std::string address = c.closed.substr(0, c.closed.find('#'));
            bool wasKnown = false;
            for (const auto& held : c.held)
                wasKnown = wasKnown || (held.first == address && held.second);
            EXPECT_EQ(eviction.known, wasKnown);
        }
    }
}

// A place whose address comes in good standing while it is held goes last from then on; the
// eviction of a known peer's place has its own log cause, so strangers' evictions, however many,
// never hold its line back.
TEST(PendingConnections, APlaceMadeKnownStaysAndItsEvictionLineIsWrittenAtOnce) {
    DebugCapture capture;
    LogLimiter::SetSharedClock([] { return 0.0; });
    PendingConnections pending(2, 2, 0.0);
    std::vector<std::string> closed;
    PendingConnections::Place k1 = pending.Admit("k", [&closed] { closed.push_back("k1"); });
    PendingConnections::Place k2 = pending.Admit("k", [&closed] { closed.push_back("k2"); });
    k1.SetKnown();
    k2.SetKnown();
    // Strangers of many addresses take nothing of k's, and fill their log cause.
    for (int i = 0; i < 2 * static_cast<int>(LogLimiter::kLinesPerCause); ++i) {
        PendingConnections::Eviction eviction;
        const std::string address = "s" + std::to_string(i);
        EXPECT_FALSE(pending
                         .Admit(
                             address, [] {}, &eviction)
                         .Held())
            << i;
    }
    PendingConnections::Place s1 = pending.Admit("k", [&closed] { closed.push_back("k3"); });
    EXPECT_TRUE(closed.empty()) << "a newcomer of k, not known, takes nothing known";
    EXPECT_FALSE(s1.Held());

    // Strangers' evictions of their own address's oldest, each of its own text, past their
    // cause's budget: the last of them is only counted.
    PendingConnections strangers(1, 1, 0.0);
    std::vector<PendingConnections::Place> held;
    const int flood = 2 * static_cast<int>(LogLimiter::kLinesPerCause);
    for (int i = 0; i < flood; ++i) {
        const std::string address = "10.0.0." + std::to_string(i);
        for (int twice = 0; twice < 2; ++twice) {
            PendingConnections::Eviction eviction;
            held.push_back(strangers.Admit(
                address, [] {}, &eviction));
            strangers.LogEviction("Test", address, eviction);
        }
    }
    EXPECT_FALSE(capture.Contains("de 10.0.0." + std::to_string(flood - 1) +
                                  " fechada para uma nova do mesmo endereço"));
    PendingConnections::Eviction eviction;
    PendingConnections::Place known = pending.Admit(
        "k", [] {}, &eviction, {}, true);
    EXPECT_TRUE(known.Held());
    EXPECT_EQ(closed, std::vector<std::string>{"k1"});
    ASSERT_TRUE(eviction.known);
    pending.LogEviction("Test", "k", eviction);
    EXPECT_TRUE(
        capture.Contains("Test: conexão sem login mais antiga de k fechada para uma nova "
                         "do mesmo endereço"));
    LogLimiter::SetSharedClock(nullptr);
}

}  // namespace
