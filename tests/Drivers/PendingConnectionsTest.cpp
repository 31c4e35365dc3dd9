// The cap on connections without a login: per peer address and in total, places given back at
// the login or when the connection goes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Drivers/Io/Eth/PendingConnections.h"

namespace {

TEST(PendingConnections, CapsEachAddressAndTheTotalAndTakesPlacesBack) {
    PendingConnections pending(2, 3);
    std::vector<PendingConnections::Place> held;
    const struct Step {
        const char* address;
        bool admitted;
        const char* why;
    } steps[] = {
        {"10.0.0.1", true, "a first connection"},
        {"10.0.0.1", true, "a second of the same address"},
        {"10.0.0.1", false, "a third of that address is past its cap"},
        {"10.0.0.2", true, "another address"},
        {"10.0.0.3", false, "the total is reached, whatever the address"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        PendingConnections::Place p = pending.Admit(s.address);
        EXPECT_EQ(p.Held(), s.admitted);
        if (p.Held()) held.push_back(std::move(p));
    }
    EXPECT_EQ(pending.Count(), 3u);
    EXPECT_EQ(pending.CountOf("10.0.0.1"), 2u);
    EXPECT_EQ(pending.Refused(), 2u);

    // A login gives the place back at once; a second release changes nothing.
    held[0].Release();
    held[0].Release();
    EXPECT_EQ(pending.CountOf("10.0.0.1"), 1u);
    PendingConnections::Place again = pending.Admit("10.0.0.1");
    EXPECT_TRUE(again.Held());
    // A moved place is given back once, by its new holder.
    PendingConnections::Place moved = std::move(again);
    EXPECT_FALSE(again.Held());
    EXPECT_EQ(pending.Count(), 3u);
    held.clear();
    EXPECT_EQ(pending.Count(), 1u);
    { PendingConnections::Place gone = std::move(moved); }
    EXPECT_EQ(pending.Count(), 0u);
    EXPECT_EQ(pending.CountOf("10.0.0.1"), 0u);
}

TEST(PendingConnections, NewLimitsHoldForNewAdmissionsAndZeroMeansNone) {
    PendingConnections pending(1, 1);
    PendingConnections::Place a = pending.Admit("a");
    EXPECT_FALSE(pending.Admit("b").Held());
    pending.SetLimits(0, 0);
    std::vector<PendingConnections::Place> many;
    for (int i = 0; i < 100; ++i)
        many.push_back(pending.Admit("a"));
    EXPECT_EQ(pending.CountOf("a"), 101u);
    // Lower limits leave the places held, and refuse until the count is below them.
    pending.SetLimits(50, 200);
    EXPECT_FALSE(pending.Admit("a").Held());
    EXPECT_TRUE(pending.Admit("b").Held());
    many.clear();
    EXPECT_TRUE(pending.Admit("a").Held());
}

}  // namespace
