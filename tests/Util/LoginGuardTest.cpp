// The login guard of a server: a hold-off per address and user, and a budget of failed checks
// across every address, past which only addresses with a recent success are checked.

#include "Util/LoginGuard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Verdict = LoginGuard::Verdict;

LoginGuard::Policy Policy(std::size_t budget) {
    LoginGuard::Policy p;
    p.holdOff = PeerHoldOff::Policy{2, 1.0, 30.0, 1024};
    p.budget = budget;
    return p;
}

TEST(LoginGuard, HoldsOffTheFailingUserOfAnAddressAndNotTheOthers) {
    LoginGuard guard(Policy(0));
    for (int i = 0; i < 3; ++i)
        guard.Failed("10.0.0.1", "mallory", 100.0);
    const struct Case {
        const char* address;
        const char* user;
        Verdict verdict;
        const char* why;
    } cases[] = {
        {"10.0.0.1", "mallory", Verdict::kHeld, "the user that kept failing"},
        {"10.0.0.1", "alice", Verdict::kCheck, "another user behind the same address"},
        {"10.0.0.2", "mallory", Verdict::kCheck, "the same user from another address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const LoginGuard::Answer a = guard.Ask(c.address, c.user, 100.5);
        EXPECT_EQ(a.verdict, c.verdict);
        EXPECT_EQ(a.wait > 0.0, c.verdict != Verdict::kCheck);
    }
    guard.Succeeded("10.0.0.1", "mallory", 200.0);
    EXPECT_EQ(guard.Ask("10.0.0.1", "mallory", 200.0).verdict, Verdict::kCheck);
}

TEST(LoginGuard, PastTheBudgetOnlyAddressesWithARecentSuccessAreChecked) {
    LoginGuard guard(Policy(30));
    guard.Succeeded("10.0.0.200", "app", 0.0);
    guard.Succeeded("10.0.0.201", "old", -LoginGuard::kTrustSeconds);
    // 50 addresses guess at once: the first 30 failures are checked, then the budget is spent.
    std::size_t checked = 0;
    for (int round = 0; round < 4; ++round) {
        for (int a = 0; a < 50; ++a) {
            const std::string address = "10.0.1." + std::to_string(a);
            const double now = 10.0 + round;
            if (guard.Ask(address, "u" + std::to_string(round), now).verdict != Verdict::kCheck)
                continue;
            ++checked;
            guard.Failed(address, "u" + std::to_string(round), now);
        }
    }
    EXPECT_EQ(checked, 30u);
    EXPECT_GT(guard.OverBudget(), 0u);
    // The wait says when the oldest failure leaves the window.
    EXPECT_DOUBLE_EQ(guard.Ask("10.0.0.202", "x", 20.0).wait, 50.0);
    const struct Case {
        const char* address;
        double now;
        Verdict verdict;
        const char* why;
    } cases[] = {
        {"10.0.0.200", 20.0, Verdict::kCheck, "an address that logged in within the day"},
        {"10.0.0.201", 20.0, Verdict::kOverBudget, "a success more than a day old"},
        {"10.0.0.202", 20.0, Verdict::kOverBudget, "an address never seen"},
        {"10.0.0.202", 70.0, Verdict::kCheck, "the failures have left the window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(guard.Ask(c.address, "x", c.now).verdict, c.verdict);
    }
}

TEST(LoginGuard, NoBudgetChecksEveryAddressAndRemembersABoundedNumberOfSuccesses) {
    LoginGuard::Policy p = Policy(0);
    p.maxTrusted = 2;
    LoginGuard guard(p);
    for (int i = 0; i < 100; ++i)
        guard.Failed("10.0.0." + std::to_string(i), "u", 1.0);
    EXPECT_EQ(guard.Ask("10.0.9.9", "u", 1.0).verdict, Verdict::kCheck);
    EXPECT_EQ(guard.FailedInWindow(1.0), 1u);
    guard.SetBudget(1);
    guard.Succeeded("a", "u", 1.0);
    guard.Succeeded("b", "u", 2.0);
    guard.Succeeded("c", "u", 3.0);  // "a", the oldest success, is forgotten
    guard.Failed("z", "u", 3.0);
    EXPECT_EQ(guard.Ask("a", "u", 3.0).verdict, Verdict::kOverBudget);
    EXPECT_EQ(guard.Ask("b", "u", 3.0).verdict, Verdict::kCheck);
    EXPECT_EQ(guard.Ask("c", "u", 3.0).verdict, Verdict::kCheck);
}

}  // namespace
