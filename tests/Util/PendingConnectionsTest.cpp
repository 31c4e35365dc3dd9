// The places of a poll loop's connections without a login: a newcomer is admitted; when the table
// is full, its own address past its share, or else the stranger holding the most, gives its
// oldest place, and that connection is closed through its hook; an address in good standing never
// gives way to a stranger.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Util/PendingConnections.h"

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

}  // namespace
