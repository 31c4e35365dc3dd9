#include "Util/PendingConnections.h"

#include <utility>

#include "Util/LogLimiter.h"

PendingConnections::Place::Place(Place&& other) noexcept
    : owner_(other.owner_.exchange(nullptr)), id_(std::exchange(other.id_, 0)) {}

PendingConnections::Place& PendingConnections::Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        Release();
        owner_ = other.owner_.exchange(nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void PendingConnections::Place::Release() {
    PendingConnections* owner = owner_.exchange(nullptr);
    if (owner != nullptr) owner->Give(id_);
}

void PendingConnections::Place::SetBusy(bool busy) {
    if (PendingConnections* owner = owner_.load()) owner->SetBusy(id_, busy);
}

PendingConnections::PendingConnections(std::size_t perAddress, std::size_t total)
    : perAddress_(perAddress), total_(total) {}

PendingConnections& PendingConnections::Process() {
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

std::uint64_t PendingConnections::Victim(const std::string& address) const {
    const auto own = byAddress_.find(address);
    if (own != byAddress_.end() && perAddress_ != 0 &&
        own->second.held + own->second.closing >= perAddress_ && !own->second.waiting.empty()) {
        return own->second.waiting.begin()->second;
    }
    const Address* most = nullptr;
    for (const auto& [name, a] : byAddress_) {
        if (a.waiting.empty()) continue;
        if (most == nullptr || a.waiting.size() > most->waiting.size() ||
            (a.waiting.size() == most->waiting.size() &&
             a.waiting.begin()->first < most->waiting.begin()->first)) {
            most = &a;
        }
    }
    return most != nullptr ? most->waiting.begin()->second : 0;
}

void PendingConnections::Remove(std::unordered_map<std::uint64_t, Entry>::iterator it) {
    auto a = byAddress_.find(it->second.address);
    if (a != byAddress_.end()) {
        if (it->second.closing) {
            --a->second.closing;
            --closing_;
        } else {
            a->second.waiting.erase({it->second.since, it->first});
            --a->second.held;
            --placed_;
        }
        if (a->second.held == 0 && a->second.closing == 0) byAddress_.erase(a);
    }
    entries_.erase(it);
}

PendingConnections::Place PendingConnections::Admit(const std::string& address, Close close,
                                                    Eviction* eviction) {
    if (eviction != nullptr) *eviction = Eviction{};
    std::lock_guard<std::mutex> guard(mutex_);
    if (total_ != 0 && closing_ >= total_) {
        const auto own = byAddress_.find(address);
        if (own != byAddress_.end() && own->second.closing != 0) {
            ++refused_;
            return Place();
        }
    }
    // One place for one: a total lowered below the places held is reached as connections go.
    if (total_ != 0 && placed_ >= total_) {
        const std::uint64_t victim = Victim(address);
        const auto it = entries_.find(victim);
        if (victim == 0 || it == entries_.end()) {
            ++refused_;
            return Place();
        }
        Entry& v = it->second;
        Address& va = byAddress_[v.address];
        if (eviction != nullptr) {
            eviction->any = true;
            eviction->own = v.address == address;
            eviction->address = v.address;
            eviction->held = va.held;
        }
        Close closeVictim = std::move(v.close);
        va.waiting.erase({v.since, victim});
        --va.held;
        ++va.closing;
        --placed_;
        ++closing_;
        v.closing = true;
        ++evicted_;
        closeVictim();
    }
    const std::uint64_t id = next_++;
    Entry entry{address, id, false, false, std::move(close)};
    Address& a = byAddress_[address];
    ++a.held;
    ++placed_;
    if (entry.close) a.waiting.emplace(id, id);
    entries_.emplace(id, std::move(entry));
    return Place(this, id);
}

void PendingConnections::Give(std::uint64_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = entries_.find(id);
    if (it != entries_.end()) Remove(it);
}

void PendingConnections::SetBusy(std::uint64_t id, bool busy) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end() || it->second.closing || it->second.busy == busy) return;
    Entry& entry = it->second;
    entry.busy = busy;
    Address& a = byAddress_[entry.address];
    a.waiting.erase({entry.since, id});
    if (!busy) {
        entry.since = next_++;
        if (entry.close) a.waiting.emplace(entry.since, id);
    }
}

std::size_t PendingConnections::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return placed_;
}

std::size_t PendingConnections::Closing() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return closing_;
}

std::size_t PendingConnections::CountOf(const std::string& address) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = byAddress_.find(address);
    return it != byAddress_.end() ? it->second.held : 0;
}

std::uint64_t PendingConnections::Refused() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return refused_;
}

std::uint64_t PendingConnections::Evicted() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return evicted_;
}

void PendingConnections::LogEviction(const char* server, const std::string& newcomer,
                                     const Eviction& eviction) const {
    if (!eviction.any) return;
    // One cause per server and limit: a flood from many addresses is one counted line.
    if (eviction.own) {
        LimitedLogLine(std::string(server) + " evicted share", LogLevel::Notice,
                       "%s: conexão sem login mais antiga de %s fechada para uma nova do mesmo "
                       "endereço (limite: por endereço, %zu)",
                       server, eviction.address.c_str(), PerAddress());
    } else {
        LimitedLogLine(std::string(server) + " evicted total", LogLevel::Notice,
                       "%s: conexão sem login mais antiga de %s (%zu) fechada para uma nova de %s "
                       "(limite: total, %zu)",
                       server, eviction.address.c_str(), eviction.held, newcomer.c_str(), Total());
    }
}
