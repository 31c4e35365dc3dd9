// The bound on mailed logins, on a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Mail/MailLoginLimit.h"
#include "Util/LogLimiter.h"
#include "support/DebugCapture.h"

namespace {

double g_now = 1000.0;
double Now() {
    return g_now;
}

constexpr const char* kSender = "admin@example.com";
constexpr const char* kRight = "Ab12cd34";

MailLoginLimit::Login Login(const std::string& origin, const std::string& user,
                            const std::string& password, std::uint64_t accounts = 1) {
    MailLoginLimit::Login login;
    login.origin = origin;
    login.recorded = origin.find('@') == std::string::npos;  // an address, not a sender
    login.user = user;
    login.password = password;
    login.accounts = accounts;
    return login;
}

TEST(MailLoginLimit, AWrongPasswordHoldsTheOriginForAGrowingWhileAndAKnownUserApart) {
    // The address the mailbox's server recorded.
    const std::string kOrigin = "192.0.2.5";
    g_now = 1000.0;
    MailLoginLimit limit(&Now);
    double wait = 0.0;
    ASSERT_EQ(limit.Ask(Login(kOrigin, "admin", "w1"), wait), MailLoginLimit::Verdict::kCheck);
    limit.Failed(Login(kOrigin, "admin", "w1"));
    EXPECT_EQ(limit.Ask(Login(kOrigin, "admin", "w2"), wait), MailLoginLimit::Verdict::kHeld);
    EXPECT_DOUBLE_EQ(wait, MailLoginLimit::kFirstHoldSeconds);
    // Another name from the origin is held with it: rotating names buys a guesser nothing.
    EXPECT_EQ(limit.Ask(Login(kOrigin, "oper", "w3"), wait), MailLoginLimit::Verdict::kHeld);
    g_now += MailLoginLimit::kFirstHoldSeconds;
    ASSERT_EQ(limit.Ask(Login(kOrigin, "admin", "w4"), wait), MailLoginLimit::Verdict::kCheck);
    limit.Failed(Login(kOrigin, "admin", "w4"));
    EXPECT_EQ(limit.Ask(Login(kOrigin, "admin", "w5"), wait), MailLoginLimit::Verdict::kHeld);
    EXPECT_DOUBLE_EQ(wait, 2 * MailLoginLimit::kFirstHoldSeconds) << "the hold doubles";
    // Once it is over, the right password clears it.
    g_now += MailLoginLimit::kMaxHoldSeconds;
    ASSERT_EQ(limit.Ask(Login(kOrigin, "admin", kRight), wait), MailLoginLimit::Verdict::kCheck);
    limit.Succeeded(Login(kOrigin, "admin", kRight));
    EXPECT_EQ(limit.Ask(Login(kOrigin, "admin", "w6"), wait), MailLoginLimit::Verdict::kCheck);
    EXPECT_EQ(limit.FailedChecks(), 2u);
    // Logged in from the origin, admin is held no more by another name's failures there.
    limit.Failed(Login(kOrigin, "oper", "w7"));
    EXPECT_EQ(limit.Ask(Login(kOrigin, "oper", "w8"), wait), MailLoginLimit::Verdict::kHeld);
    EXPECT_EQ(limit.Ask(Login(kOrigin, "admin", "w9"), wait), MailLoginLimit::Verdict::kCheck);
    EXPECT_EQ(limit.Looks(), 0u);
}

TEST(MailLoginLimit, APasswordFoundWrongIsRefusedAtOnceUntilTheAccountsChange) {
    g_now = 1000.0;
    MailLoginLimit limit(&Now);
    double wait = 0.0;
    ASSERT_EQ(limit.Ask(Login(kSender, "admin", "Zz"), wait), MailLoginLimit::Verdict::kCheck);
    limit.Failed(Login(kSender, "admin", "Zz"));
    // Sent again at any pace, it is no guess: refused at once, and it holds nobody.
    for (int i = 0; i < 50; ++i) {
        g_now += 0.1;
        EXPECT_EQ(limit.Ask(Login(kSender, "admin", "Zz"), wait), MailLoginLimit::Verdict::kWrong);
    }
    EXPECT_EQ(limit.Ask(Login(kSender, "admin", kRight), wait), MailLoginLimit::Verdict::kCheck);
    EXPECT_EQ(limit.FailedChecks(), 1u);
    // Another user's password of the same text is another password.
    EXPECT_EQ(limit.Ask(Login("192.0.2.9", "oper", "Zz"), wait), MailLoginLimit::Verdict::kCheck);
    // Once the accounts change it may be right: it is checked again.
    EXPECT_EQ(limit.Ask(Login(kSender, "admin", "Zz", 2), wait), MailLoginLimit::Verdict::kCheck);
}

// A forger mails wrong passwords in the name of the allowed sender and of its user every F
// seconds, from its own address; the administrator mails the right one every kAdminEvery seconds.
// Where the mailbox's server records the address it took each mail from, the forger holds only
// its own; where it does not, both mails have the sender's name alone for an origin, and the
// hold period's look lets the right password in within kLookBound of the first refusal.
TEST(MailLoginLimit, TheRightPasswordGetsInBesideAForgerWithinTheStatedBound) {
    constexpr double kAdminEvery = 10.0;
    constexpr double kLookBound = MailLoginLimit::kMaxHoldSeconds + 2 * kAdminEvery;
    constexpr double kAttackSeconds = 600.0;
    enum class Style { kNewEachTime, kAlwaysTheSame, kEachTwice, kEachThrice };
    struct Case {
        double forgerEvery;
        Style style;
        bool received;  // the origins are the addresses the mailbox's server recorded
    };
    std::vector<Case> cases;
    for (const double every : {2.0, 3.0, 5.0}) {
        for (const Style style :
             {Style::kNewEachTime, Style::kAlwaysTheSame, Style::kEachTwice, Style::kEachThrice}) {
            cases.push_back({every, style, true});
            cases.push_back({every, style, false});
        }
    }
    for (const auto& c : cases) {
        const std::string name = "forger every " + std::to_string(c.forgerEvery) + " s, style " +
                                 std::to_string(static_cast<int>(c.style)) +
                                 (c.received ? ", Received line" : ", no Received line");
        const std::string adminOrigin = c.received ? "192.0.2.10" : kSender;
        const std::string forgerOrigin = c.received ? "198.51.100.66" : kSender;
        g_now = 5000.0;
        MailLoginLimit limit(&Now);
        double wait = 0.0;
        // The administrator has logged in by mail before.
        ASSERT_EQ(limit.Ask(Login(adminOrigin, "admin", kRight), wait),
                  MailLoginLimit::Verdict::kCheck);
        limit.Succeeded(Login(adminOrigin, "admin", kRight));

        const double start = g_now + 100.0;
        double nextForger = start;
        double nextAdmin = start + 0.5;  // between two forged mails
        int forged = 0;
        std::size_t forgerChecks = 0;
        std::size_t accepted = 0;
        double refusedSince = -1.0;  // the first refusal since the administrator last got in
        double longestWait = 0.0;
        while (std::min(nextForger, nextAdmin) < start + kAttackSeconds) {
            if (nextForger <= nextAdmin) {
                g_now = nextForger;
                nextForger += c.forgerEvery;
                std::string guess;
                switch (c.style) {
                    case Style::kNewEachTime:
                        guess = "Zz" + std::to_string(forged);
                        break;
                    case Style::kAlwaysTheSame:
                        guess = "Zz";
                        break;
                    case Style::kEachTwice:
                        guess = "Zz" + std::to_string(forged / 2);
                        break;
                    case Style::kEachThrice:
                        guess = "Zz" + std::to_string(forged / 3);
                        break;
                }
                ++forged;
                const auto login = Login(forgerOrigin, "admin", guess);
                if (limit.Ask(login, wait) == MailLoginLimit::Verdict::kCheck) {
                    ++forgerChecks;
                    limit.Failed(login);
                }
                continue;
            }
            g_now = nextAdmin;
            nextAdmin += kAdminEvery;
            const auto login = Login(adminOrigin, "admin", kRight);
            if (limit.Ask(login, wait) == MailLoginLimit::Verdict::kCheck) {
                limit.Succeeded(login);
                ++accepted;
                if (refusedSince >= 0) longestWait = std::max(longestWait, g_now - refusedSince);
                refusedSince = -1.0;
            } else if (refusedSince < 0) {
                refusedSince = g_now;
            }
        }
        if (refusedSince >= 0) longestWait = std::max(longestWait, g_now - refusedSince);
        if (c.received) {
            EXPECT_EQ(longestWait, 0.0) << name << ": the forger holds only its own address";
        } else {
            EXPECT_LE(longestWait, kLookBound) << name;
        }
        EXPECT_GE(accepted, static_cast<std::size_t>(kAttackSeconds / (kLookBound + kAdminEvery)))
            << name;
        // Guessing stays bounded: the holds (1 s doubling up to 30 s), one check after each, and
        // one look a hold period.
        const double minutes = kAttackSeconds / 60.0;
        EXPECT_LE(static_cast<double>(forgerChecks), 6 + 4 * minutes) << name;
    }
}

TEST(MailLoginLimit, RefusalsGetOneReplyAndOneLogLineAMinute) {
    g_now = 1000.0;
    LogLimiter::SetSharedClock(&Now);
    MailLoginLimit limit(&Now);
    DebugCapture capture;
    struct Step {
        double at;  // seconds after the start
        bool reply;
    };
    const Step steps[] = {{0, true}, {1, false}, {59, false}, {60, true}, {61, false}, {130, true}};
    for (const auto& s : steps) {
        g_now = 1000.0 + s.at;
        EXPECT_EQ(limit.Refused(), s.reply) << "at " << s.at << " s";
    }
    EXPECT_EQ(limit.Refusals(), 6u);
    std::size_t lines = 0;
    std::size_t counted = 0;
    for (const auto& line : capture.Lines()) {
        if (line.find("login de comando por email recusado") == std::string::npos) continue;
        ++lines;
        counted += line.find("repetida") != std::string::npos ? 1 : 0;
    }
    // The line at 0, then at 60 and 130 the count of the minute before, one line each.
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(counted, 2u);
    LogLimiter::SetSharedClock(nullptr);
}

}  // namespace
