#pragma once
// The places of one poll loop's connections that have not logged in yet (a CSTA association, a
// tool's login, a browser between its requests), counted per peer address and in all. Each of
// the console's CSTA and tool servers keeps one in its login front (LoginFront); the manager's web
// server keeps its own.
//
// Why a bound: every place is a descriptor of the process and a buffer of the loop; without one a
// peer could hold descriptors without end by opening connections that never log in.
//
// Why it gives way: a bound that refuses the newcomer hands the places to whoever took them
// first. So a newcomer is admitted; when the table is full it takes the place of another
// connection, which is closed through the hook it was admitted with. The first that may go:
//   1. when the newcomer's own address already holds its share or more (`perAddress`), its own
//      oldest place (its strangers' first; a known one only for a known newcomer), so a flood
//      churns only its own;
//   2. otherwise a place whose request was answered with a refusal (SetAnswered), the oldest
//      first: it has had its answer, and goes before anyone still waiting for one;
//   3. otherwise a stranger's (an address not in good standing): the stranger address that holds
//      the most gives its oldest; between addresses that hold as many, the one whose oldest
//      place is the oldest;
//   4. otherwise (every place is held by addresses in good standing) a newcomer in good standing
//      takes the oldest place of the known address that holds the most, and a stranger is
//      refused: a connection from an address in good standing never gives way to a stranger's.
// A busy place (a request being answered, SetBusy) is never taken. A place whose address comes in
// good standing while it is held (SetKnown) goes by the known rules from then on. Below the total
// nothing is refused and nobody is closed, whatever one address holds. A place's age counts from
// its admission or its last Renew.
//
//     Admit(address, close, known) --> Place (held by the connection)
//                                        |  Release() at the login, or its destructor when it
//                                        |  goes; or taken: its `close` runs and its counts go
//                                        v  down at once
//                                      counts of `address` and of the total go down
//
// Not thread-safe: the loop's own thread makes every call. A place's `close` runs inside Admit,
// before the newcomer's place is made; it must not call back into the table (its own place is
// already given back when it runs). A Place must not outlive its table.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

class PendingConnections {
public:
    static constexpr std::size_t kDefaultPerAddress = 8;
    // A descriptor and a small buffer each: many, so that strangers churning their own places
    // never reach the others'.
    static constexpr std::size_t kDefaultTotal = 1024;

    // Closes the connection whose place was taken (from the call to Admit).
    using Close = std::function<void()>;

    // A connection's place; empty when none was given.
    class Place {
    public:
        Place() = default;
        ~Place() { Release(); }
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        // Gives the place back (the login was accepted, or the connection goes); nothing when
        // empty or taken.
        void Release();
        bool Held() const { return owner_ != nullptr; }
        // A request of the connection was answered: its place is the newest of its address.
        void Renew();
        // A request is being answered: the place is not taken until it is waiting again, and
        // then it is the newest of its address.
        void SetBusy(bool busy);
        // Its request was answered with a refusal: the place gives way before any waiting one.
        void SetAnswered();
        // Its address came in good standing while it was held: it goes last from now on.
        void SetKnown();

    private:
        friend class PendingConnections;
        Place(PendingConnections* owner, std::uint64_t id) : owner_(owner), id_(id) {}

        PendingConnections* owner_ = nullptr;
        std::uint64_t id_ = 0;
    };

    // What an admission took: the address whose place went, how many it held then, and whether
    // it was in good standing.
    struct Eviction {
        bool any = false;
        bool own = false;  // the newcomer's own address, past its share
        bool known = false;
        std::string address;
        std::size_t held = 0;
    };

    explicit PendingConnections(std::size_t perAddress = kDefaultPerAddress,
                                std::size_t total = kDefaultTotal);
    PendingConnections(const PendingConnections&) = delete;
    PendingConnections& operator=(const PendingConnections&) = delete;
    ~PendingConnections();

    // New limits, for the admissions from now on (places held stay). 0 means no limit.
    void SetLimits(std::size_t perAddress, std::size_t total);
    std::size_t PerAddress() const { return perAddress_; }
    std::size_t Total() const { return total_; }

    // A place for a connection of that address (`known`: in good standing), taking another one's
    // when the table is full (`eviction` says whose); an empty place when a stranger finds every
    // place held by addresses in good standing. `close` may be empty for a connection that cannot
    // be closed from outside: its place is then never taken.
    Place Admit(const std::string& address, Close close, Eviction* eviction = nullptr,
                bool known = false);
    // Takes the place a stranger newcomer of a new address would take, whether the table is full
    // or not (its owner needs what the place holds); false when there is none.
    bool Shed(Eviction* eviction = nullptr);

    // The counted log line of an eviction, when there was one: the server, the address closed
    // and the newcomer's, and the limit (the address's share, or the total). An address in good
    // standing has a line of its own cause, written whatever strangers' lines were counted.
    void LogEviction(const char* server, const std::string& newcomer,
                     const Eviction& eviction) const;

    std::size_t Count() const { return entries_.size(); }
    std::size_t CountOf(const std::string& address) const;
    // Admissions refused (no place might be taken), and places taken, so far.
    std::uint64_t Refused() const { return refused_; }
    std::uint64_t Evicted() const { return evicted_; }

private:
    using Order = std::set<std::pair<std::uint64_t, std::uint64_t>>;  // (since, id), oldest first
    struct Entry {
        std::string address;
        std::uint64_t since = 0;  // order of admission, or of the last Renew
        bool known = false;
        bool busy = false;
        bool answered = false;
        Close close;
    };
    struct Address {
        Order strangers;
        Order known;
    };
    // Addresses of one standing by the places they hold there, most first, then by their oldest
    // place, oldest first.
    using Rank = std::set<std::tuple<std::size_t, std::uint64_t, std::string>, std::greater<>>;

    void Give(std::uint64_t id);
    void Renew(std::uint64_t id);
    void Mark(std::uint64_t id, bool busy, bool answered, bool known);
    // Takes the entry out of its address's lists and the ranks, and puts it back (as it now is).
    void Unlist(std::uint64_t id, const Entry& entry);
    void List(std::uint64_t id, const Entry& entry);
    void Unrank(const std::string& name, const Address& a, bool known);
    void Rerank(const std::string& name, const Address& a, bool known);
    // The place that a newcomer of `address` takes; 0 when none may be taken.
    std::uint64_t Victim(const std::string& address, bool known) const;
    std::uint64_t FirstTakeable(const Order& order, bool answeredOnly = false) const;
    std::uint64_t FromRank(const Rank& rank, bool known) const;
    // Closes the place and tells whose it was.
    void Take(std::uint64_t victim, const std::string& newcomer, Eviction* eviction);

    std::size_t perAddress_;
    std::size_t total_;
    std::uint64_t next_ = 1;
    std::uint64_t refused_ = 0;
    std::uint64_t evicted_ = 0;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::map<std::string, Address> byAddress_;
    Rank strangers_;
    Rank known_;
    Order answered_;  // every address's answered places
};
