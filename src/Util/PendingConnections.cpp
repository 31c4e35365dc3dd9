/*
 * Each place is an Entry in entries_ under an increasing id. It is also listed in its address's
 * strangers or known Order, and in answered_ once answered. Each address is ranked in strangers_
 * or known_ by how many places it holds there and by its oldest one. Every change goes through
 * Unlist, then the change, then List, so that the orders and ranks always match the entries. A
 * Place holds only its owner pointer and id and gives the entry back through Give. Admit looks for
 * a Victim only when the table is full, and Take closes it.
 */
#include "Util/PendingConnections.h"

#include <limits>
#include <utility>

#include "Util/LogLimiter.h"

namespace {
// Rank stores kNewest minus the oldest since, so that under std::greater the older address comes
// first among equal counts. With oldest since 5 and 9, kNewest-5 is larger and sorts first.
constexpr std::uint64_t kNewest = std::numeric_limits<std::uint64_t>::max();
}  // namespace

PendingConnections::Place::Place(Place&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), id_(std::exchange(other.id_, 0)) {}

// The place this one held is given back before it takes the other's; the source is left empty, so
// its destructor gives nothing back.
PendingConnections::Place& PendingConnections::Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        Release();
        owner_ = std::exchange(other.owner_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void PendingConnections::Place::Release() {
    // The owner is cleared before Give, so a second Release or the destructor after it does
    // nothing.
    PendingConnections* owner = std::exchange(owner_, nullptr);
    if (owner != nullptr) owner->Give(id_);
}

void PendingConnections::Place::Renew() {
    if (owner_ != nullptr) owner_->Renew(id_);
}

// Marking busy or waiting also clears answered, and standing is kept.
void PendingConnections::Place::SetBusy(bool busy) {
    if (owner_ == nullptr) return;
    const auto it = owner_->entries_.find(id_);
    if (it != owner_->entries_.end()) owner_->Mark(id_, busy, false, it->second.known);
}

void PendingConnections::Place::SetAnswered() {
    if (owner_ == nullptr) return;
    const auto it = owner_->entries_.find(id_);
    if (it != owner_->entries_.end()) owner_->Mark(id_, false, true, it->second.known);
}

void PendingConnections::Place::SetKnown() {
    if (owner_ == nullptr) return;
    const auto it = owner_->entries_.find(id_);
    if (it != owner_->entries_.end()) {
        owner_->Mark(id_, it->second.busy, it->second.answered, true);
    }
}

PendingConnections::PendingConnections(std::size_t perAddress, std::size_t total)
    : perAddress_(perAddress), total_(total) {}

PendingConnections::~PendingConnections() = default;

void PendingConnections::SetLimits(std::size_t perAddress, std::size_t total) {
    perAddress_ = perAddress;
    total_ = total;
}

std::size_t PendingConnections::CountOf(const std::string& address) const {
    const auto it = byAddress_.find(address);
    return it != byAddress_.end() ? it->second.strangers.size() + it->second.known.size() : 0;
}

// This must run before the address's order changes: the rank tuple is rebuilt from the current
// size and oldest since, and one built after the change would not find the stale entry.
void PendingConnections::Unrank(const std::string& name, const Address& a, bool known) {
    const Order& order = known ? a.known : a.strangers;
    if (order.empty()) return;
    (known ? known_ : strangers_).erase({order.size(), kNewest - order.begin()->first, name});
}

void PendingConnections::Rerank(const std::string& name, const Address& a, bool known) {
    const Order& order = known ? a.known : a.strangers;
    if (order.empty()) return;
    (known ? known_ : strangers_).emplace(order.size(), kNewest - order.begin()->first, name);
}

void PendingConnections::Unlist(std::uint64_t id, const Entry& entry) {
    const auto a = byAddress_.find(entry.address);
    if (a == byAddress_.end()) return;
    Unrank(a->first, a->second, entry.known);
    (entry.known ? a->second.known : a->second.strangers).erase({entry.since, id});
    if (entry.answered) answered_.erase({entry.since, id});
    Rerank(a->first, a->second, entry.known);
    // An address with no places left is erased, so byAddress_ holds only addresses with places.
    if (a->second.known.empty() && a->second.strangers.empty()) byAddress_.erase(a);
}

void PendingConnections::List(std::uint64_t id, const Entry& entry) {
    auto& [name, a] = *byAddress_.try_emplace(entry.address).first;
    Unrank(name, a, entry.known);
    (entry.known ? a.known : a.strangers).emplace(entry.since, id);
    if (entry.answered) answered_.emplace(entry.since, id);
    Rerank(name, a, entry.known);
}

// Places with an empty close hook, and busy ones, are skipped. 0 means none, which no place has,
// because next_ starts at 1.
std::uint64_t PendingConnections::FirstTakeable(const Order& order, bool answeredOnly) const {
    for (const auto& [since, id] : order) {
        const auto it = entries_.find(id);
        if (it == entries_.end() || !it->second.close || it->second.busy) continue;
        if (answeredOnly && !it->second.answered) continue;
        return id;
    }
    return 0;
}

// Addresses are walked most-held first. An address whose places are all busy or cannot be closed
// passes the choice to the next one.
std::uint64_t PendingConnections::FromRank(const Rank& rank, bool known) const {
    for (const auto& [count, newest, name] : rank) {
        const auto a = byAddress_.find(name);
        if (a == byAddress_.end()) continue;
        if (const std::uint64_t id = FirstTakeable(known ? a->second.known : a->second.strangers))
            return id;
    }
    return 0;
}

// With perAddress 8, an address already holding 8 takes its own oldest answered place first, then
// its oldest waiting stranger place, and its known ones only for a known newcomer. The global
// rules apply only when none of these may be taken.
std::uint64_t PendingConnections::Victim(const std::string& address, bool known) const {
    const auto own = byAddress_.find(address);
    if (own != byAddress_.end() && perAddress_ != 0 &&
        own->second.strangers.size() + own->second.known.size() >= perAddress_) {
        // Its own: an answered place first, then its strangers' oldest, then (for a known
        // newcomer) its known oldest.
        const Order* lists[] = {&own->second.strangers, known ? &own->second.known : nullptr};
        for (const bool answeredOnly : {true, false}) {
            for (const Order* list : lists) {
                if (list == nullptr) continue;
                if (const std::uint64_t id = FirstTakeable(*list, answeredOnly)) return id;
            }
        }
    }
    if (const std::uint64_t id = FirstTakeable(answered_)) return id;
    if (const std::uint64_t id = FromRank(strangers_, false)) return id;
    // A stranger newcomer gets 0 here, so Admit refuses it.
    return known ? FromRank(known_, true) : 0;
}

PendingConnections::Place PendingConnections::Admit(const std::string& address, Close close,
                                                    Eviction* eviction, bool known) {
    // The eviction is reset, so a caller that logs it sees any false when nothing was taken.
    if (eviction != nullptr) *eviction = Eviction{};
    // One place for one: a total lowered below the places held is reached as connections go.
    if (total_ != 0 && entries_.size() >= total_) {
        const std::uint64_t victim = Victim(address, known);
        const auto it = entries_.find(victim);
        if (victim == 0 || it == entries_.end()) {
            ++refused_;
            return Place();
        }
        Take(victim, address, eviction);
    }
    const std::uint64_t id = next_++;
    Entry& entry = entries_[id];
    entry.address = address;
    // Since starts equal to the id, so the orders sort by admission until Renew or Mark gives a
    // later number.
    entry.since = id;
    entry.known = known;
    entry.close = std::move(close);
    List(id, entry);
    return Place(this, id);
}

void PendingConnections::Take(std::uint64_t victim, const std::string& newcomer,
                              Eviction* eviction) {
    const auto it = entries_.find(victim);
    if (it == entries_.end()) return;
    if (eviction != nullptr) {
        eviction->any = true;
        eviction->own = it->second.address == newcomer;
        eviction->known = it->second.known;
        eviction->address = it->second.address;
        // Counted before the entry is unlisted, so held includes the place being taken.
        eviction->held = CountOf(it->second.address);
    }
    Close closeVictim = std::move(it->second.close);
    Unlist(victim, it->second);
    entries_.erase(it);
    ++evicted_;
    closeVictim();
}

// Only strangers' places, by rank, are candidates; answered places and the newcomer's share play
// no part here.
bool PendingConnections::Shed(Eviction* eviction) {
    if (eviction != nullptr) *eviction = Eviction{};
    const std::uint64_t victim = FromRank(strangers_, false);
    if (victim == 0) return false;
    Take(victim, std::string(), eviction);
    return true;
}

void PendingConnections::Give(std::uint64_t id) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    Unlist(id, it->second);
    entries_.erase(it);
}

// The place is unlisted under its old state and listed under the new one, so that its address
// moves between the known and stranger orders and ranks.
void PendingConnections::Mark(std::uint64_t id, bool busy, bool answered, bool known) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    Entry& entry = it->second;
    Unlist(id, entry);
    // Waiting again after a request: the newest of its address.
    if (entry.busy && !busy) entry.since = next_++;
    entry.busy = busy;
    entry.answered = answered;
    entry.known = known;
    List(id, entry);
}

// Renew clears both busy and answered and gives the place the next since, so the place is again
// its address's newest.
void PendingConnections::Renew(std::uint64_t id) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    Unlist(id, it->second);
    it->second.since = next_++;
    it->second.busy = false;
    it->second.answered = false;
    List(id, it->second);
}

void PendingConnections::LogEviction(const char* server, const std::string& newcomer,
                                     const Eviction& eviction) const {
    if (!eviction.any) return;
    // One cause per server and limit: a flood from many addresses is one counted line; a known
    // address's has a cause of its own.
    const auto cause = [&](const char* limit) {
        const std::string c = std::string(server) + " evicted " + limit;
        return eviction.known ? KnownPeerCause(c) : c;
    };
    if (eviction.own) {
        LimitedPeerLogLine(cause("share"), eviction.address, LogLevel::Notice,
                           "%s: conexão sem login mais antiga de %s fechada para uma nova do "
                           "mesmo endereço (limite: por endereço, %zu)",
                           server, eviction.address.c_str(), perAddress_);
    } else {
        LimitedPeerLogLine(cause("total"), eviction.address, LogLevel::Notice,
                           "%s: conexão sem login mais antiga de %s (%zu) fechada para uma nova "
                           "de %s (limite: total, %zu)",
                           server, eviction.address.c_str(), eviction.held, newcomer.c_str(),
                           total_);
    }
}
