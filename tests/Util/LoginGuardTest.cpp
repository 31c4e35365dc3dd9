// The login guard of a server: a hold-off per address (and, where each user has a password, per
// user known at the address), a budget of failed checks across every address that one address
// cannot spend alone, and good standing that outlives a restart.

#include "Util/LoginGuard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Util/LogLimiter.h"
#include "support/TempDir.h"

namespace {

using Verdict = LoginGuard::Verdict;

LoginGuard::Policy Policy(std::size_t budget, bool perUser = false) {
    LoginGuard::Policy p;
    p.holdOff = PeerHoldOff::Policy{2, 1.0, 30.0, 1024};
    p.budget = budget;
    p.perUser = perUser;
    return p;
}

// Guesses from one address, each with a new user name, as fast as the answers come: how many
// are checked.
int RotatingGuesses(LoginGuard& guard, const std::string& address, int guesses, double now) {
    int checked = 0;
    for (int i = 0; i < guesses; ++i) {
        const std::string user = "user" + std::to_string(i);
        if (guard.Ask(address, user, now).Refused()) continue;
        ++checked;
        guard.Failed(address, user, now);
    }
    return checked;
}

TEST(LoginGuard, RotatingUserNamesAreHeldAsOneAddress) {
    const struct Case {
        bool perUser;
        bool knownBefore;  // the address (and a user there) had a success before
        const char* why;
    } cases[] = {
        {false, false, "one password for every user, a new address"},
        {false, true, "one password for every user, an address that logged in before"},
        {true, false, "a password per user, a new address"},
        {true, true, "a password per user, an address that logged in before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LoginGuard guard(Policy(30, c.perUser));
        if (c.knownBefore) guard.Succeeded("10.0.0.2", "app", 1.0);
        // The free failures and the one that starts the hold: 3, not 40.
        EXPECT_EQ(RotatingGuesses(guard, "10.0.0.2", 40, 10.0), 3);
        // 10,000 in 10 s: the holds double, so a handful more at most.
        int checked = 0;
        for (int s = 0; s < 10; ++s)
            checked += RotatingGuesses(guard, "10.0.0.2", 1000, 11.0 + s);
        EXPECT_LE(checked, 5);
        // And three fresh addresses are checked: one address does not spend the budget.
        for (const char* fresh : {"10.0.0.3", "10.0.0.4", "10.0.0.5"})
            EXPECT_EQ(guard.Ask(fresh, "app", 21.0).verdict, Verdict::kCheck) << fresh;
    }
}

TEST(LoginGuard, AUserKnownAtAnAddressHasAHoldOfItsOwnWhereEachUserHasAPassword) {
    LoginGuard guard(Policy(0, true));
    guard.Succeeded("10.0.0.1", "alice", 50.0);
    for (int i = 0; i < 3; ++i)
        guard.Failed("10.0.0.1", "mallory" + std::to_string(i), 100.0);
    const struct Case {
        const char* address;
        const char* user;
        Verdict verdict;
        const char* text;
        const char* why;
    } cases[] = {
        {"10.0.0.1", "mallory9", Verdict::kHeld, "limite: espera por endereço, mais 1 s",
         "an unknown user: the address's hold"},
        {"10.0.0.1", "bob", Verdict::kHeld, "limite: espera por endereço, mais 1 s",
         "any other unknown user too"},
        {"10.0.0.1", "alice", Verdict::kCheck, "", "the user that logged in there before"},
        {"10.0.0.2", "mallory9", Verdict::kCheck, "", "the same user from another address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const LoginGuard::Answer a = guard.Ask(c.address, c.user, 100.5);
        EXPECT_EQ(a.verdict, c.verdict);
        EXPECT_EQ(a.text, c.text);
        EXPECT_EQ(a.wait > 0.0, c.verdict != Verdict::kCheck);
    }
    // Alice's own failures hold alice there, under her own key, and not the others' key.
    for (int i = 0; i < 3; ++i)
        guard.Failed("10.0.0.1", "alice", 200.0);
    const LoginGuard::Answer held = guard.Ask("10.0.0.1", "alice", 200.5);
    EXPECT_EQ(held.verdict, Verdict::kHeld);
    EXPECT_EQ(held.text, "limite: espera por endereço e usuário, mais 1 s");
    EXPECT_EQ(held.Cause("ProgTcpServer"), KnownPeerCause("ProgTcpServer held"));
    guard.Succeeded("10.0.0.1", "alice", 202.0);
    EXPECT_EQ(guard.Ask("10.0.0.1", "alice", 202.0).verdict, Verdict::kCheck);
}

TEST(LoginGuard, OneAddressCountsAtMostAFewFailuresIntoTheBudget) {
    LoginGuard guard(Policy(6));
    // Holds of their own aside (each failure a minute apart would be slow): a hold of 0 s.
    LoginGuard::Policy p = Policy(6);
    p.holdOff.maxHold = 0.0;
    p.holdOff.firstHold = 0.0;
    guard.SetPolicy(p);
    for (int i = 0; i < 50; ++i)
        guard.Failed("10.0.0.1", "", 10.0);
    EXPECT_EQ(guard.FailedInWindow(10.0), LoginGuard::kPerAddressInBudget);
    EXPECT_EQ(guard.Ask("10.0.0.9", "", 10.0).verdict, Verdict::kCheck);
    for (int i = 0; i < 50; ++i)
        guard.Failed("10.0.0.2", "", 10.0);
    EXPECT_EQ(guard.FailedInWindow(10.0), 6u);
    const LoginGuard::Answer over = guard.Ask("10.0.0.9", "", 20.0);
    EXPECT_EQ(over.verdict, Verdict::kOverBudget);
    EXPECT_EQ(over.text, "limite: orçamento de 6 senhas erradas por minuto, mais 50 s");
    EXPECT_EQ(over.Cause("CstaServer"), "CstaServer budget");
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

// Where the source can be forged (an SNMP community), failures in the name of an address in good
// standing hold it no more; other addresses are held as always.
TEST(LoginGuard, WithoutHoldingKnownPeersFailuresInTheirNameHoldNothing) {
    LoginGuard::Policy p = Policy(0);
    p.holdKnown = false;
    LoginGuard guard(p);
    guard.Succeeded("10.0.0.1", "", 1.0);
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(guard.Failed("10.0.0.1", "", 2.0).Refused());
        guard.Failed("10.0.0.2", "", 2.0);
    }
    EXPECT_EQ(guard.Ask("10.0.0.1", "", 2.0).verdict, Verdict::kCheck);
    EXPECT_EQ(guard.Ask("10.0.0.2", "", 2.0).verdict, Verdict::kHeld);
    // A day later the standing is over.
    for (int i = 0; i < 3; ++i)
        guard.Failed("10.0.0.1", "", 2.0 + LoginGuard::kTrustSeconds);
    EXPECT_EQ(guard.Ask("10.0.0.1", "", 2.0 + LoginGuard::kTrustSeconds).verdict, Verdict::kHeld);
}

TEST(LoginGuard, GoodStandingSurvivesARestartInItsFile) {
    TempDir dir;
    const std::string path = dir.Dir() + GoodStanding::kDirectory + "csta.txt";
    {
        LoginGuard before(Policy(2, true));
        before.Keep(path, 100.0);
        before.Succeeded("10.0.0.1", "app", 100.0);
        before.Succeeded("10.0.0.2", "tool", 100.0);
    }
    // Another process: another steady clock. Lines that do not parse, and a success older than
    // the trust, are skipped.
    {
        std::ofstream f(path, std::ios::app);
        f << "garbage\n"
          << "12 \n"
          << "abc 10.0.0.9\n"
          << "1000 10.0.0.8\n";
    }
    LoginGuard after(Policy(2, true));
    after.Keep(path, 5000.0);
    after.Failed("10.0.9.1", "x", 5000.0);
    after.Failed("10.0.9.2", "x", 5000.0);
    const struct Case {
        const char* address;
        const char* user;
        bool known;
        const char* why;
    } cases[] = {
        {"10.0.0.1", "app", true, "an address and its user in good standing before"},
        {"10.0.0.2", "other", true, "an address in good standing, another user"},
        {"10.0.0.8", "x", false, "a success older than the trust"},
        {"10.0.0.9", "x", false, "a line without a time"},
        {"10.0.0.3", "x", false, "an address never seen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(after.Known(c.address, c.user, 5001.0), c.known);
        EXPECT_EQ(after.Ask(c.address, c.user, 5001.0).verdict,
                  c.known ? Verdict::kCheck : Verdict::kOverBudget);
    }
    // The file is a whole table: a new success rewrites it with every standing.
    after.Succeeded("10.0.0.4", "app", 5002.0);
    std::ifstream f(path);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (const char* key : {" 10.0.0.1\n", " 10.0.0.1/app\n", " 10.0.0.2\n", " 10.0.0.4/app\n"})
        EXPECT_NE(text.find(key), std::string::npos) << key << text;
    EXPECT_EQ(text.find("10.0.0.8"), std::string::npos) << text;
}

TEST(LoginGuard, AFileThatCannotBeWrittenLeavesTheStandingInMemory) {
    TempDir dir;
    // A file where the directory should be.
    std::FILE* f = std::fopen((dir.Dir() + "Conhecidos").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    LoginGuard guard(Policy(1));
    guard.Keep(dir.Dir() + GoodStanding::kDirectory + "csta.txt", 1.0);
    guard.Succeeded("10.0.0.1", "", 1.0);
    guard.Failed("10.0.0.2", "", 1.0);
    EXPECT_EQ(guard.Ask("10.0.0.1", "", 2.0).verdict, Verdict::kCheck);
    EXPECT_EQ(guard.Ask("10.0.0.3", "", 2.0).verdict, Verdict::kOverBudget);
}

// Successes of many threads at once: whichever order the writes come in, the file ends with the
// table that holds every one of them.
TEST(LoginGuard, TheFileEndsWithEverySuccessWrittenFromManyThreads) {
    TempDir dir;
    const std::string path = dir.Dir() + GoodStanding::kDirectory + "ferramentas.txt";
    LoginGuard guard(Policy(30, true));
    guard.Keep(path, 1.0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&guard, t] {
            for (int i = 0; i < 20; ++i) {
                const std::string address = "10." + std::to_string(t) + ".0." + std::to_string(i);
                guard.Ask(address, "u", 2.0);
                guard.Failed(address, "x", 2.0);
                guard.Succeeded(address, "u", 2.0);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    LoginGuard after(Policy(30, true));
    after.Keep(path, 3.0);
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < 20; ++i) {
            const std::string address = "10." + std::to_string(t) + ".0." + std::to_string(i);
            EXPECT_TRUE(after.Known(address, "u", 3.0)) << address;
        }
    }
}

}  // namespace
