// The bound on mailed logins, on a clock the test moves.
#include <gtest/gtest.h>

#include "Aplicativos/Interfaces/Mail/MailLoginLimit.h"
#include "Util/LogLimiter.h"
#include "support/DebugCapture.h"

namespace {

double g_now = 1000.0;
double Now() {
    return g_now;
}

constexpr const char* kSender = "admin@example.com";

TEST(MailLoginLimit, AWrongPasswordHoldsTheSenderForAGrowingWhileAndAKnownUserApart) {
    g_now = 1000.0;
    MailLoginLimit limit(&Now);
    double wait = 0.0;
    ASSERT_EQ(limit.Ask(kSender, "admin", wait), MailLoginLimit::Verdict::kCheck);
    limit.Failed(kSender, "admin");
    EXPECT_EQ(limit.Ask(kSender, "admin", wait), MailLoginLimit::Verdict::kHeld);
    EXPECT_DOUBLE_EQ(wait, MailLoginLimit::kFirstHoldSeconds);
    // Another name from the sender is held with it: rotating names buys a guesser nothing.
    EXPECT_EQ(limit.Ask(kSender, "oper", wait), MailLoginLimit::Verdict::kHeld);
    g_now += MailLoginLimit::kFirstHoldSeconds;
    ASSERT_EQ(limit.Ask(kSender, "admin", wait), MailLoginLimit::Verdict::kCheck);
    limit.Failed(kSender, "admin");
    EXPECT_EQ(limit.Ask(kSender, "admin", wait), MailLoginLimit::Verdict::kHeld);
    EXPECT_DOUBLE_EQ(wait, 2 * MailLoginLimit::kFirstHoldSeconds) << "the hold doubles";
    // Once it is over, the right password clears it.
    g_now += MailLoginLimit::kMaxHoldSeconds;
    ASSERT_EQ(limit.Ask(kSender, "admin", wait), MailLoginLimit::Verdict::kCheck);
    limit.Succeeded(kSender, "admin");
    EXPECT_EQ(limit.Ask(kSender, "admin", wait), MailLoginLimit::Verdict::kCheck);
    EXPECT_EQ(limit.FailedChecks(), 2u);
    // Logged in from the sender, admin is held no more by another name's failures there.
    limit.Failed(kSender, "oper");
    EXPECT_EQ(limit.Ask(kSender, "oper", wait), MailLoginLimit::Verdict::kHeld);
    EXPECT_EQ(limit.Ask(kSender, "admin", wait), MailLoginLimit::Verdict::kCheck);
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
