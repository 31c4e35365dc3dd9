/*
 * Keeps one entry per address in a map: Failed counts wrong passwords and sets a lock time once
 * kMaxFailures come in a row, Allowed and HeldFor compare that lock with the caller's clock, and
 * Succeeded forgets the address. A new address first goes through MakeRoom, which keeps the map
 * within kMaxAddresses.
 */
#include "Manager/Web/LoginThrottle.h"

bool LoginThrottle::Allowed(const std::string& address, double now) const {
    const auto it = entries_.find(address);
    return it == entries_.end() || now >= it->second.lockedUntil;
}

double LoginThrottle::HeldFor(const std::string& address, double now) const {
    const auto it = entries_.find(address);
    return it == entries_.end() || now >= it->second.lockedUntil ? 0.0
                                                                 : it->second.lockedUntil - now;
}

bool LoginThrottle::Failed(const std::string& address, double now) {
    auto it = entries_.find(address);
    if (it == entries_.end()) {
        MakeRoom(now);
        it = entries_.emplace(address, Entry{}).first;
    }
    Entry& entry = it->second;
    entry.last = now;
    // The count restarts at zero when the lock starts, so the address gets kMaxFailures fresh
    // tries once it ends; e.g. a fifth failure at now = 10 locks it until 40.
    if (++entry.failures < kMaxFailures) return false;
    entry.failures = 0;
    entry.lockedUntil = now + kLockSeconds;
    return true;
}

void LoginThrottle::Succeeded(const std::string& address) {
    entries_.erase(address);
}

void LoginThrottle::MakeRoom(double now) {
    // Only called just before one address is added, so removing a single entry is enough to stay
    // within kMaxAddresses.
    if (entries_.size() < kMaxAddresses) return;
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // Locked addresses are passed over, so making room does not lift a lock early.
        if (now < it->second.lockedUntil) continue;
        if (oldest == entries_.end() || it->second.last < oldest->second.last) oldest = it;
    }
    // Every address is locked: the one whose lock ends first goes.
    if (oldest == entries_.end()) {
        oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.lockedUntil < oldest->second.lockedUntil) oldest = it;
        }
    }
    entries_.erase(oldest);
}
