// The places of a poll loop's connections without a login: a newcomer is admitted; when the table
// is full, its own address past its share, or else the stranger holding the most, gives its
// oldest place, and that connection is closed through its hook; an address in good standing never
// gives way to a stranger.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Util/LogLimiter.h"
#include "Util/PendingConnections.h"
#include "support/DebugCapture.h"

namespace {

// Connections named "<address>#<n>", their places, and which of them were closed. An address
// whose name starts with 'k' is in good standing.
class Table {
public:
    Table(std::size_t perAddress, std::size_t total) : pending(perAddress, total) {}

    // Admits one connection of the address; answers its name and what it took.
    std::string Open(const std::string& address, PendingConnections::Eviction* eviction = nullptr) {
        const std::string name = address + "#" + std::to_string(++opened[address]);
        places[name] = pending.Admit(
            address, [this, name] { closed.push_back(name); }, eviction, address[0] == 'k');
        return name;
    }

    PendingConnections pending;
    std::map<std::string, int> opened;
    std::map<std::string, PendingConnections::Place> places;
    std::vector<std::string> closed;
};

TEST(PendingConnections, NewcomerTakesThePlaceOfTheOldestOfTheStrangerHoldingTheMost) {
    const struct Case {
        const char* why;
        std::vector<std::string> held;  // addresses, in the order of their admission
        std::string newcomer;
        std::string closed;  // "" when nobody is closed; "-" when the newcomer is refused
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
        {"a known address holding the most keeps its places: a stranger's goes",
         {"k1", "k1", "k1", "k1", "b", "c"},
         "d",
         "b#1"},
        {"a known newcomer takes a stranger's place, never a known one's",
         {"k1", "b", "k1", "k1", "k1", "k2"},
         "k3",
         "b#1"},
        {"every place known: a stranger is refused",
         {"k1", "k1", "k2", "k2", "k3", "k3"},
         "a",
         "-"},
        {"every place known: a known newcomer takes the oldest of the one holding the most",
         {"k1", "k2", "k2", "k3", "k3", "k2"},
         "k4",
         "k2#1"},
        {"a known address past its share gives its own oldest",
         {"k1", "b", "k1", "c", "d", "e"},
         "k1",
         "k1#1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Table t(2, 6);
        for (const std::string& address : c.held)
            t.Open(address);
        PendingConnections::Eviction eviction;
        const std::string name = t.Open(c.newcomer, &eviction);
        if (c.closed == "-") {
            EXPECT_FALSE(t.places[name].Held());
            EXPECT_TRUE(t.closed.empty());
            EXPECT_EQ(t.pending.Refused(), 1u);
            EXPECT_EQ(t.pending.Count(), 6u);
            continue;
        }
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
        EXPECT_EQ(eviction.known, eviction.address[0] == 'k');
        // The total stays where it was.
        EXPECT_EQ(t.pending.Count(), 6u);
        EXPECT_EQ(t.pending.Evicted(), 1u);
    }
}

TEST(PendingConnections, ManyAddressesChurningKeepTheirShareAndLeaveAKnownClientIn) {
    // 40 addresses re-open 8 connections each, over and over, into 75 places; a stranger that
    // came first and a known client keep their places however long the churn goes on.
    Table t(8, 75);
    const std::string stranger = t.Open("client");
    const std::string known = t.Open("known");
    for (int round = 0; round < 10; ++round) {
        for (int a = 0; a < 40; ++a) {
            for (int k = 0; k < 8; ++k)
                t.Open("10.0.0." + std::to_string(a));
        }
    }
    EXPECT_EQ(t.pending.Count(), 75u);
    EXPECT_EQ(t.pending.CountOf("client"), 1u);
    EXPECT_EQ(t.pending.CountOf("known"), 1u);
    for (int a = 0; a < 40; ++a)
        EXPECT_LE(t.pending.CountOf("10.0.0." + std::to_string(a)), 8u) << a;
    for (const std::string& name : t.closed) {
        EXPECT_NE(name, stranger);
        EXPECT_NE(name, known);
    }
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
    // A taken place is gone at once; given back later (its connection goes), it changes nothing.
    t.Open("c");
    t.Open("c");
    t.Open("d");
    ASSERT_EQ(t.closed.size(), 1u);
    EXPECT_EQ(t.pending.Count(), 3u);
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

TEST(PendingConnections, ShedTakesAStrangersPlaceOnly) {
    Table t(0, 0);
    t.Open("k1");
    t.Open("a");
    t.Open("a");
    t.Open("b");
    PendingConnections::Eviction eviction;
    ASSERT_TRUE(t.pending.Shed(&eviction));
    EXPECT_EQ(t.closed, std::vector<std::string>{"a#1"});
    EXPECT_EQ(eviction.address, "a");
    ASSERT_TRUE(t.pending.Shed());
    ASSERT_TRUE(t.pending.Shed());
    EXPECT_FALSE(t.pending.Shed());
    EXPECT_EQ(t.pending.Count(), 1u);
    EXPECT_EQ(t.pending.CountOf("k1"), 1u);
}

// The marks a request-serving loop sets on its places: a place being answered is never taken; a
// refused one goes before any waiting one; a place whose address came in good standing while it
// was held goes last from then on, and a stranger of its address takes none of it.
TEST(PendingConnections, BusyAnsweredAndKnownPlaces) {
    PendingConnections pending(2, 3);
    std::vector<std::string> closed;
    const auto admit = [&](const std::string& address, const std::string& name, bool known,
                           PendingConnections::Eviction* eviction = nullptr) {
        return pending.Admit(
            address, [&closed, name] { closed.push_back(name); }, eviction, known);
    };
    PendingConnections::Place a1 = admit("a", "a1", false);
    PendingConnections::Place b1 = admit("b", "b1", false);
    PendingConnections::Place b2 = admit("b", "b2", false);

    // b holds the most, but its oldest is being answered: its other one goes.
    b1.SetBusy(true);
    PendingConnections::Place c1 = admit("c", "c1", false);
    EXPECT_EQ(closed, std::vector<std::string>{"b2"});

    // a's place was refused: it goes before b's, though b's came later and b is busy no more.
    b1.SetBusy(false);
    a1.SetAnswered();
    PendingConnections::Place d1 = admit("d", "d1", false);
    EXPECT_EQ(closed, (std::vector<std::string>{"b2", "a1"}));

    // b came in good standing while held: strangers take c's, then d's, and so on, never b's,
    // not even a stranger of b's own address.
    b1.SetKnown();
    PendingConnections::Place e1 = admit("e", "e1", false);
    PendingConnections::Place f1 = admit("f", "f1", false);
    EXPECT_EQ(closed, (std::vector<std::string>{"b2", "a1", "c1", "d1"}));
    PendingConnections::Place g1 = admit("e", "g1", false);
    PendingConnections::Place b3 = admit("b", "b3", false);
    EXPECT_TRUE(b1.Held());
    EXPECT_EQ(closed, (std::vector<std::string>{"b2", "a1", "c1", "d1", "e1", "f1"}));
    // A known newcomer of b's address, past its share: b's stranger goes first, then b's oldest.
    PendingConnections::Eviction eviction;
    PendingConnections::Place b4 = admit("b", "b4", true, &eviction);
    EXPECT_TRUE(b4.Held());
    EXPECT_EQ(closed.back(), "b3");
    EXPECT_FALSE(eviction.known);
    PendingConnections::Place b5 = admit("b", "b5", true, &eviction);
    EXPECT_EQ(closed.back(), "b1");
    EXPECT_TRUE(eviction.known);
}

// The eviction of a known peer's place has its own log cause, so strangers' evictions, however
// many, never hold its line back.
TEST(PendingConnections, AKnownPeersEvictionLineIsWrittenAtOnce) {
    DebugCapture capture;
    LogLimiter::SetSharedClock([] { return 0.0; });
    PendingConnections strangers(1, 1);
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
    PendingConnections pending(1, 1);
    PendingConnections::Place k1 = pending.Admit(
        "k", [] {}, nullptr, true);
    PendingConnections::Eviction eviction;
    PendingConnections::Place k2 = pending.Admit(
        "k", [] {}, &eviction, true);
    ASSERT_TRUE(eviction.known);
    pending.LogEviction("Test", "k", eviction);
    EXPECT_TRUE(capture.Contains(
        "Test: conexão sem login mais antiga de k fechada para uma nova do mesmo endereço"));
    LogLimiter::SetSharedClock(nullptr);
}

}  // namespace
