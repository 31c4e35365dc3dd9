#include "Util/LoginGuard.h"

#include <algorithm>

namespace {

// A user name longer than this is keyed by its start: a login's user is short, and the key of a
// peer that sends a long one stays bounded.
constexpr std::size_t kMaxKeyUserChars = 64;

}  // namespace

std::atomic<std::size_t> LoginGuard::consoleBudget_{LoginGuard::kDefaultBudget};

void LoginGuard::SetConsoleBudget(std::size_t budget) {
    consoleBudget_.store(budget);
}

std::size_t LoginGuard::ConsoleBudget() {
    return consoleBudget_.load();
}

std::size_t LoginGuard::Budget() const {
    return policy_.budget == kConsoleBudget ? consoleBudget_.load() : policy_.budget;
}

LoginGuard::LoginGuard() : LoginGuard(Policy{}) {}

LoginGuard::LoginGuard(const Policy& policy) : policy_(policy), holdOff_(policy.holdOff) {}

void LoginGuard::SetPolicy(const Policy& policy) {
    std::lock_guard<std::mutex> guard(mutex_);
    policy_ = policy;
    holdOff_.SetPolicy(policy.holdOff);
}

void LoginGuard::SetBudget(std::size_t budget) {
    std::lock_guard<std::mutex> guard(mutex_);
    policy_.budget = budget;
}

LoginGuard::Policy LoginGuard::GetPolicy() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return policy_;
}

std::string LoginGuard::KeyOf(const std::string& address, const std::string& user) {
    return address + "/" + user.substr(0, kMaxKeyUserChars);
}

void LoginGuard::Trim(double now) const {
    while (!failures_.empty() && now - failures_.front() >= kWindowSeconds)
        failures_.pop_front();
}

bool LoginGuard::Trusted(const std::string& address, double now) const {
    const auto it = trusted_.find(address);
    return it != trusted_.end() && now - it->second < policy_.trustSeconds;
}

LoginGuard::Answer LoginGuard::Ask(const std::string& address, const std::string& user,
                                   double now) const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (const double held = holdOff_.HeldFor(KeyOf(address, user), now); held > 0.0)
        return {Verdict::kHeld, held};
    Trim(now);
    const std::size_t budget = Budget();
    if (budget != 0 && failures_.size() >= budget && !Trusted(address, now)) {
        ++overBudget_;
        // When the oldest failure of the window leaves it, a check is free again.
        return {Verdict::kOverBudget, kWindowSeconds - (now - failures_.front())};
    }
    return {Verdict::kCheck, 0.0};
}

double LoginGuard::Failed(const std::string& address, const std::string& user, double now) {
    std::lock_guard<std::mutex> guard(mutex_);
    Trim(now);
    failures_.push_back(now);
    // Only whether the budget is reached matters: no more failures than it are remembered.
    while (failures_.size() > std::max<std::size_t>(Budget(), 1))
        failures_.pop_front();
    return holdOff_.Failed(KeyOf(address, user), now);
}

void LoginGuard::Succeeded(const std::string& address, const std::string& user, double now) {
    std::lock_guard<std::mutex> guard(mutex_);
    holdOff_.Succeeded(KeyOf(address, user));
    auto it = trusted_.find(address);
    if (it == trusted_.end() && trusted_.size() >= std::max<std::size_t>(policy_.maxTrusted, 1)) {
        const auto oldest =
            std::min_element(trusted_.begin(), trusted_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        trusted_.erase(oldest);
    }
    trusted_[address] = now;
}

int LoginGuard::Failures(const std::string& address, const std::string& user) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return holdOff_.Failures(KeyOf(address, user));
}

std::size_t LoginGuard::FailedInWindow(double now) const {
    std::lock_guard<std::mutex> guard(mutex_);
    Trim(now);
    return failures_.size();
}

std::size_t LoginGuard::OverBudget() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return overBudget_;
}
