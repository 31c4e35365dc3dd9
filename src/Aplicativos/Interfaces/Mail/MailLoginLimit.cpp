/*
 * Weighs each mailed login before its password is checked. Ask decides, Failed and Succeeded
 * report the check, and Refused limits the log line and the replies. The held-password memory and
 * the counters share mutex_. The guard is consulted outside mutex_.
 */
#include "Aplicativos/Interfaces/Mail/MailLoginLimit.h"

#include "Util/LogLimiter.h"
#include "Util/LoginGuard.h"
#include "Util/PeerHoldOff.h"

namespace {

// Every refusal writes the same line under one cause, so the log's limiter writes it once a
// minute and counts the rest. It names neither the user nor the password: a record with its
// fields swapped would put the password where the user goes.
constexpr const char* kRefusedCause = "Mail login refused";
constexpr const char* kRefusedLine =
    "<Mail>:login de comando por email recusado (senha errada, usuário desconhecido ou "
    "tentativas demais)";

LoginGuard::Policy GuardPolicy() {
    LoginGuard::Policy policy;
    // No failure is free: the first wrong password already holds the key.
    policy.holdOff.freeFailures = 0;
    policy.holdOff.firstHold = MailLoginLimit::kFirstHoldSeconds;
    policy.holdOff.maxHold = MailLoginLimit::kMaxHoldSeconds;
    policy.budget = LoginGuard::kConsoleBudget;
    policy.perUser = true;  // each account has its own password
    return policy;
}

}  // namespace

MailLoginLimit::MailLoginLimit(Clock clock)
    : clock_(clock), guard_(std::make_unique<LoginGuard>(GuardPolicy())), held_(kMaxHoldSeconds) {}

MailLoginLimit::~MailLoginLimit() = default;

double MailLoginLimit::Now() const {
    return clock_ != nullptr ? clock_() : PeerHoldOff::SteadyNow();
}

MailLoginLimit::Verdict MailLoginLimit::Ask(const Login& login, double& wait) {
    wait = 0.0;
    const double now = Now();
    // Only a named account can get kWrong or a look. For kUnknownUser only the guard decides.
    const bool known = login.user != kUnknownUser;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A password already found wrong is refused before the guard is asked, so a resend moves
        // no hold.
        if (known && held_.IsWrong(login.user, login.password, login.accounts, now))
            return Verdict::kWrong;
    }
    const LoginGuard::Answer answer = guard_->Ask(login.origin, login.user, now);
    if (answer.verdict == LoginGuard::Verdict::kCheck) return Verdict::kCheck;
    std::lock_guard<std::mutex> lock(mutex_);
    // A held login can still get the single look per hold period that held_ grants. Each look is
    // counted.
    if (known && held_.TakeLook(login.user, login.password, login.accounts, now)) {
        ++looks_;
        return Verdict::kCheck;
    }
    wait = answer.wait;
    return Verdict::kHeld;
}

void MailLoginLimit::Failed(const Login& login) {
    const double now = Now();
    guard_->Failed(login.origin, login.user, now);
    std::lock_guard<std::mutex> lock(mutex_);
    ++failedChecks_;
    // Only a known user's password is recorded as wrong, so nothing from an unknown-user login is
    // kept.
    if (login.user != kUnknownUser) held_.Wrong(login.user, login.password, login.accounts, now);
}

void MailLoginLimit::Succeeded(const Login& login) {
    // The guard learns of a success only from a recorded origin, so a sender address anyone can
    // write cannot clear a hold.
    if (login.recorded) guard_->Succeeded(login.origin, login.user, Now());
    std::lock_guard<std::mutex> lock(mutex_);
    held_.Right(login.user, login.password, login.accounts);
}

bool MailLoginLimit::Refused() {
    LimitedLogLine(kRefusedCause, LogLevel::Notice, "%s", kRefusedLine);
    const double now = Now();
    std::lock_guard<std::mutex> lock(mutex_);
    ++refusals_;
    // lastReply_ moves only when a reply is granted. Example: refusals at 0, 30 and 61 s get true,
    // false, true.
    if (replied_ && now - lastReply_ < kReplyPeriodSeconds) return false;
    replied_ = true;
    lastReply_ = now;
    return true;
}

std::size_t MailLoginLimit::FailedChecks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failedChecks_;
}

std::size_t MailLoginLimit::Looks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return looks_;
}

std::size_t MailLoginLimit::Refusals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusals_;
}
