/*
 * Keeps one Entry per key in a map guarded by the object's mutex. Failed counts failures in a row
 * and pushes heldUntil forward, HeldFor reads what is left of the hold, and Succeeded erases the
 * key. Every time comes from the caller. MakeRoom runs only when a key not yet in the map must be
 * added.
 */
#include "Util/PeerHoldOff.h"

#include <algorithm>
#include <chrono>
#include <cmath>

PeerHoldOff::PeerHoldOff() : PeerHoldOff(Policy{}) {}

PeerHoldOff::PeerHoldOff(const Policy& policy) : policy_(policy) {}

void PeerHoldOff::SetPolicy(const Policy& policy) {
    std::lock_guard<std::mutex> lock(mutex_);
    policy_ = policy;
}

PeerHoldOff::Policy PeerHoldOff::GetPolicy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return policy_;
}

double PeerHoldOff::HeldFor(const std::string& peer, double now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(peer);
    // A hold that has ended (now equal to or past heldUntil) answers 0, so the key may try again
    // even though its entry and failure count remain.
    if (it == entries_.end() || now >= it->second.heldUntil) return 0.0;
    return it->second.heldUntil - now;
}

// With the default policy (0 free, first 1 s, max 30 s), failures 1 to 6 answer holds of 1, 2, 4,
// 8, 16, then 30 s. The first is 1 s and not 2, because over - 1 is the exponent.
double PeerHoldOff::Failed(const std::string& peer, double now) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A key quiet for kForgetAfter past both its hold's end and its last failure is reset in
    // place, so its doubling starts again from firstHold.
    auto it = entries_.find(peer);
    if (it != entries_.end() && now > it->second.heldUntil + kForgetAfter &&
        now > it->second.last + kForgetAfter) {
        it->second = Entry{};
    }
    if (it == entries_.end()) {
        MakeRoom(now);
        it = entries_.emplace(peer, Entry{}).first;
    }
    Entry& entry = it->second;
    entry.last = now;
    // The cap keeps the int count from overflowing under an endless run of failures; the hold has
    // reached maxHold long before.
    if (entry.failures < 1000000) ++entry.failures;
    const int over = entry.failures - policy_.freeFailures;
    if (over <= 0) return 0.0;
    // 2^(over-1) times the first hold, without overflowing for long runs of failures.
    const double hold =
        std::min(policy_.maxHold, policy_.firstHold * std::ldexp(1.0, std::min(over - 1, 60)));
    // The max keeps a longer hold that is already running, for example one set before SetPolicy
    // lowered maxHold.
    entry.heldUntil = std::max(entry.heldUntil, now + hold);
    return hold;
}

void PeerHoldOff::Succeeded(const std::string& peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(peer);
}

int PeerHoldOff::Failures(const std::string& peer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(peer);
    return it == entries_.end() ? 0 : it->second.failures;
}

std::size_t PeerHoldOff::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

double PeerHoldOff::SteadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A maxPeers of 0 is treated as 1. Among keys not held now, the one whose last failure is oldest
// is erased.
void PeerHoldOff::MakeRoom(double now) {
    if (entries_.size() < std::max<std::size_t>(policy_.maxPeers, 1)) return;
    auto victim = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (now < it->second.heldUntil) continue;
        if (victim == entries_.end() || it->second.last < victim->second.last) victim = it;
    }
    // Every address is held: the one whose hold ends first goes.
    if (victim == entries_.end()) {
        victim = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.heldUntil < victim->second.heldUntil) victim = it;
        }
    }
    entries_.erase(victim);
}
