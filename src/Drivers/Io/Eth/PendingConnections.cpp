/*
 * Counts places per address and in total under one lock. Admit checks both limits and, when there
 * is room, returns a Place that remembers its owner and address. The Place gives itself back
 * through Give when released, destroyed or assigned over. Moving a Place leaves the source empty,
 * so each admission is given back once.
 */
#include "Drivers/Io/Eth/PendingConnections.h"

#include <utility>

PendingConnections::Place::Place(Place&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), address_(std::move(other.address_)) {}

// The place this one held is given back before it takes over the other's, so a Place is not lost
// by assignment.
PendingConnections::Place& PendingConnections::Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        Release();
        owner_ = std::exchange(other.owner_, nullptr);
        address_ = std::move(other.address_);
    }
    return *this;
}

void PendingConnections::Place::Release() {
    PendingConnections* owner = std::exchange(owner_, nullptr);
    if (owner != nullptr) owner->Give(address_);
}

PendingConnections::PendingConnections(std::size_t perAddress, std::size_t total)
    : perAddress_(perAddress), total_(total) {}

PendingConnections& PendingConnections::Process() {
    // Built on first use; C++11 makes the first call's construction thread-safe.
    static PendingConnections process;
    return process;
}

void PendingConnections::SetLimits(std::size_t perAddress, std::size_t total) {
    std::lock_guard<std::mutex> guard(mutex_);
    perAddress_ = perAddress;
    total_ = total;
}

std::size_t PendingConnections::PerAddress() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return perAddress_;
}

std::size_t PendingConnections::Total() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return total_;
}

PendingConnections::Place PendingConnections::Admit(const std::string& address) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = byAddress_.find(address);
    const std::size_t held = it != byAddress_.end() ? it->second : 0;
    // Both limits are checked before anything is counted, and 0 turns a limit off. For example,
    // with perAddress 8, a ninth connection of one address is refused even when the total has
    // room.
    if ((total_ != 0 && count_ >= total_) || (perAddress_ != 0 && held >= perAddress_)) {
        ++refused_;
        return Place();
    }
    ++count_;
    if (it != byAddress_.end()) {
        ++it->second;
    } else {
        byAddress_.emplace(address, 1);
    }
    return Place(this, address);
}

// An address not counted is ignored, and count_ never goes below zero. After SetLimits lowers the
// total, count_ may stay above it until places are given back.
void PendingConnections::Give(const std::string& address) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = byAddress_.find(address);
    if (it == byAddress_.end()) return;
    if (--it->second == 0) byAddress_.erase(it);
    if (count_ > 0) --count_;
}

std::size_t PendingConnections::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return count_;
}

std::size_t PendingConnections::CountOf(const std::string& address) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = byAddress_.find(address);
    return it != byAddress_.end() ? it->second : 0;
}

std::uint64_t PendingConnections::Refused() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return refused_;
}
