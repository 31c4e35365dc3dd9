#include "Util/PendingConnections.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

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
    PendingConnections* owner = owner_.load();
    if (owner == nullptr) return;
    static constexpr State kFromBusy = State::kBusy;
    if (busy) {
        owner->Move(id_, State::kBusy);
    } else {
        owner->Move(id_, State::kWaiting, &kFromBusy);
    }
}

void PendingConnections::Place::SetAnswered() {
    if (PendingConnections* owner = owner_.load()) owner->Move(id_, State::kAnswered);
}

void PendingConnections::Place::Renew() {
    if (PendingConnections* owner = owner_.load()) owner->Move(id_, State::kWaiting);
}

void PendingConnections::Place::SetKnown() {
    if (PendingConnections* owner = owner_.load()) owner->MarkKnown(id_);
}

PendingConnections::PendingConnections(std::size_t perAddress, std::size_t total,
                                       double graceSeconds, Clock clock)
    : perAddress_(perAddress),
      total_(total),
      graceSeconds_(graceSeconds),
      clock_(std::move(clock)),
      epoch_(std::chrono::steady_clock::now()) {}

double PendingConnections::Now() const {
    if (clock_) return clock_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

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

bool PendingConnections::ClosingFull() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return total_ != 0 && closing_ >= total_;
}

bool PendingConnections::AdmitWaits() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (total_ == 0) return false;
    // An address that holds nothing stands for any newcomer below its share.
    return closing_ >= total_ || (placed_ >= total_ && Victim(std::string()) == 0);
}

bool PendingConnections::Takeable(const Entry& entry, double now) const {
    if (!entry.close) return false;
    if (entry.state != State::kAnswered && now - entry.admitted < graceSeconds_) return false;
    return !(entry.arrived && entry.arrived());
}

std::uint64_t PendingConnections::Victim(const std::string& address, bool known) const {
    const double now = Now();
    // Strangers first; a known peer's place goes only for a known newcomer.
    if (const std::uint64_t id = VictimAmong(address, false, now)) return id;
    return known ? VictimAmong(address, true, now) : 0;
}

std::uint64_t PendingConnections::VictimAmong(const std::string& address, bool known,
                                              double now) const {
    using Order = std::set<std::pair<std::uint64_t, std::uint64_t>>;
    const auto first = [this, now, known](const Order& order) -> std::uint64_t {
        for (const auto& [since, id] : order) {
            const auto it = entries_.find(id);
            if (it != entries_.end() && it->second.known == known && Takeable(it->second, now)) {
                return id;
            }
        }
        return 0;
    };
    const auto own = byAddress_.find(address);
    if (own != byAddress_.end() && perAddress_ != 0 &&
        own->second.held + own->second.closing >= perAddress_) {
        for (const Order* order : {&own->second.answered, &own->second.waiting}) {
            if (const std::uint64_t id = first(*order)) return id;
        }
    }
    if (const std::uint64_t id = first(answered_)) return id;
    // Addresses by the waiting places they hold, most first; then by their oldest, oldest first.
    std::vector<const Address*> most;
    for (const auto& [name, a] : byAddress_) {
        if (!a.waiting.empty()) most.push_back(&a);
    }
    std::sort(most.begin(), most.end(), [](const Address* x, const Address* y) {
        if (x->waiting.size() != y->waiting.size()) return x->waiting.size() > y->waiting.size();
        return x->waiting.begin()->first < y->waiting.begin()->first;
    });
    for (const Address* a : most) {
        if (const std::uint64_t id = first(a->waiting)) return id;
    }
    return 0;
}

void PendingConnections::Unlist(std::uint64_t id, const Entry& entry) {
    const auto a = byAddress_.find(entry.address);
    if (a == byAddress_.end()) return;
    const std::pair<std::uint64_t, std::uint64_t> key{entry.since, id};
    if (entry.state == State::kWaiting) a->second.waiting.erase(key);
    if (entry.state == State::kAnswered) {
        a->second.answered.erase(key);
        answered_.erase(key);
    }
}

void PendingConnections::Remove(std::unordered_map<std::uint64_t, Entry>::iterator it) {
    Unlist(it->first, it->second);
    auto a = byAddress_.find(it->second.address);
    if (a != byAddress_.end()) {
        if (it->second.state == State::kClosing) {
            --a->second.closing;
            --closing_;
        } else {
            --a->second.held;
            --placed_;
        }
        if (a->second.held == 0 && a->second.closing == 0) byAddress_.erase(a);
    }
    entries_.erase(it);
}

PendingConnections::Place PendingConnections::Admit(const std::string& address, Close close,
                                                    Eviction* eviction, Arrived arrived,
                                                    bool known) {
    if (eviction != nullptr) *eviction = Eviction{};
    std::lock_guard<std::mutex> guard(mutex_);
    // One place for one: a total lowered below the places held is reached as connections go.
    if (total_ != 0 && placed_ >= total_) {
        const std::uint64_t victim = Victim(address, known);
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
            eviction->known = v.known;
            eviction->address = v.address;
            eviction->held = va.held;
        }
        Close closeVictim = std::move(v.close);
        v.arrived = nullptr;
        Unlist(victim, v);
        --va.held;
        ++va.closing;
        --placed_;
        ++closing_;
        v.state = State::kClosing;
        ++evicted_;
        closeVictim();
    }
    const std::uint64_t id = next_++;
    Entry entry{address, id, Now(), State::kWaiting, std::move(close), std::move(arrived), known};
    Address& a = byAddress_[address];
    ++a.held;
    ++placed_;
    a.waiting.emplace(id, id);
    entries_.emplace(id, std::move(entry));
    return Place(this, id);
}

void PendingConnections::Give(std::uint64_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = entries_.find(id);
    if (it != entries_.end()) Remove(it);
}

void PendingConnections::Move(std::uint64_t id, State state, const State* from) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end() || it->second.state == State::kClosing) return;
    Entry& entry = it->second;
    if (from != nullptr && entry.state != *from) return;
    Unlist(id, entry);
    entry.state = state;
    entry.since = next_++;
    Address& a = byAddress_[entry.address];
    const std::pair<std::uint64_t, std::uint64_t> key{entry.since, id};
    if (state == State::kWaiting) a.waiting.insert(key);
    if (state == State::kAnswered) {
        a.answered.insert(key);
        answered_.insert(key);
    }
}

void PendingConnections::MarkKnown(std::uint64_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = entries_.find(id);
    if (it != entries_.end()) it->second.known = true;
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
    // One cause per server and limit: a flood from many addresses is one counted line; a known
    // peer's place, a cause of its own.
    const auto cause = [&eviction, server](const char* kind) {
        const std::string text = std::string(server) + kind;
        return eviction.known ? KnownPeerCause(text) : text;
    };
    if (eviction.own) {
        LimitedLogLine(cause(" evicted share"), LogLevel::Notice,
                       "%s: conexão sem login mais antiga de %s fechada para uma nova do mesmo "
                       "endereço (limite: por endereço, %zu)",
                       server, eviction.address.c_str(), PerAddress());
    } else {
        LimitedLogLine(cause(" evicted total"), LogLevel::Notice,
                       "%s: conexão sem login mais antiga de %s (%zu) fechada para uma nova de %s "
                       "(limite: total, %zu)",
                       server, eviction.address.c_str(), eviction.held, newcomer.c_str(), Total());
    }
}
