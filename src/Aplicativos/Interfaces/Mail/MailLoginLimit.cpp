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
    policy.holdOff.freeFailures = 0;
    policy.holdOff.firstHold = MailLoginLimit::kFirstHoldSeconds;
    policy.holdOff.maxHold = MailLoginLimit::kMaxHoldSeconds;
    policy.budget = LoginGuard::kConsoleBudget;
    policy.perUser = true;  // each account has its own password
    return policy;
}

}  // namespace

MailLoginLimit::MailLoginLimit(Clock clock)
    : clock_(clock), guard_(std::make_unique<LoginGuard>(GuardPolicy())) {}

MailLoginLimit::~MailLoginLimit() = default;

double MailLoginLimit::Now() const {
    return clock_ != nullptr ? clock_() : PeerHoldOff::SteadyNow();
}

MailLoginLimit::Verdict MailLoginLimit::Ask(const std::string& sender, const std::string& user,
                                            double& wait) {
    const LoginGuard::Answer answer = guard_->Ask(sender, user, Now());
    wait = answer.wait;
    return answer.verdict == LoginGuard::Verdict::kCheck ? Verdict::kCheck : Verdict::kHeld;
}

void MailLoginLimit::Failed(const std::string& sender, const std::string& user) {
    guard_->Failed(sender, user, Now());
    std::lock_guard<std::mutex> lock(mutex_);
    ++failedChecks_;
}

void MailLoginLimit::Succeeded(const std::string& sender, const std::string& user) {
    guard_->Succeeded(sender, user, Now());
}

bool MailLoginLimit::Refused() {
    LimitedLogLine(kRefusedCause, LogLevel::Notice, "%s", kRefusedLine);
    const double now = Now();
    std::lock_guard<std::mutex> lock(mutex_);
    ++refusals_;
    if (replied_ && now - lastReply_ < kReplyPeriodSeconds) return false;
    replied_ = true;
    lastReply_ = now;
    return true;
}

std::size_t MailLoginLimit::FailedChecks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failedChecks_;
}

std::size_t MailLoginLimit::Refusals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusals_;
}
