#pragma once
// Connections that have been accepted and have not logged in yet (a CSTA association, a tool's
// login, a browser between its requests), counted per peer address and in total. The console's
// CSTA and tool servers share the process's one table; the manager's web server has its own.
//
// Why a bound: every connection of the console holds a dynamic object id of the process's one
// pool (301 ids, shared with the console's own calls and the SNMP agent's peers) and two
// threads; every one of the web server is a place in its poll. Without a bound a peer that
// never logs in could hold all of them by re-opening its connections.
//
// Why it gives way: a bound that refuses the newcomer hands the places to whoever took them
// first. So a newcomer is always admitted; when the table is full it takes the place of another
// connection, which is closed through the hook it was admitted with. The first that may go:
//   - when the newcomer's own address already holds its share or more (`perAddress`), its own
//     answered place (below), else its own oldest waiting one, so a flood churns only its own;
//   - otherwise an answered place, the oldest first: a connection whose login was answered
//     with a refusal (a wrong password, a held login) has had its answer, and goes before
//     anyone still waiting for one;
//   - otherwise the address that holds the most waiting connections gives its oldest; between
//     addresses that hold as many, the one whose oldest connection is the oldest.
// Below the total nothing is refused and nobody is closed, whatever one address holds.
//
// A connection admitted as `known` (its address is in good standing with its server: it gave the
// right secret before, or completed a request) goes last: it is never taken for a stranger, and a
// known newcomer takes a stranger's place before a known one's (then by the rules above among the
// known). A stranger that finds only known places (and places that may not go) is refused.
//
// A connection whose login has arrived is never taken: its `arrived` hook (the socket holds
// unread bytes) is asked before it is chosen, and its owner marks it busy (SetBusy) from the
// moment it reads the login until it has answered it. Nor is one within `graceSeconds` of its
// admission, which a client needs to send its login after its connect. A place that is busy still
// counts in the total; when it is waiting again it is the newest of its address. A newcomer is
// refused only when no place of the table may be taken; the servers ask AdmitWaits first and leave
// the newcomers in the kernel's listen queue for that moment.
//
// A connection closed for a newcomer is `closing` until its owner gives its place back (its
// client is gone): it no longer counts in the total, but it still holds its id and threads.
// While as many are closing as the total (ClosingFull), the servers accept nobody: newcomers
// wait in the kernel's listen queue until teardown catches up, so that a flood cannot spend the
// ids faster than the closed connections give them back, and nobody is refused for it. With one
// accepting thread the places and the closing ones together stay within twice the total; each
// further thread that accepts at the same moment may add one.
//
//     Admit(address, close) --> Place (held by the connection)
//                                 |  Release() at the login, or its destructor when it goes;
//                                 |  or taken: its `close` runs and its counts go down at once
//                                 v
//                               counts of `address` and of the total go down
//
// Thread-safe: every call takes the object's own lock. A place's `close` and `arrived` are
// called under that lock, so they must take no lock that a caller of this object holds and must
// not call back; and a connection releases its place before its socket is closed (then `close`
// never touches a socket that is not its own any more). A Place must not outlive its table.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

class PendingConnections {
public:
    static constexpr std::size_t kDefaultPerAddress = 8;
    // A quarter of the 301 dynamic ids (10300..10600).
    static constexpr std::size_t kDefaultTotal = 75;
    // A connection just accepted is not taken for this long: its client has had no time yet to
    // send its login (a client busy elsewhere for a moment after its connect is no peer holding
    // places). While only such places could go, the servers accept nobody.
    static constexpr double kDefaultGraceSeconds = 0.1;

    // Seconds of a steady clock; tests move their own.
    using Clock = std::function<double()>;

    // Closes the connection whose place was taken (from the thread of the admission).
    using Close = std::function<void()>;
    // True when the connection's login has arrived and is not read yet: it is not taken now.
    using Arrived = std::function<bool()>;

    // A connection's place; empty when none was given.
    class Place {
    public:
        Place() = default;
        ~Place() { Release(); }
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        // Gives the place back (the login was accepted); nothing when empty or taken. A client's
        // reader and whoever deletes the client may both release it: one of them gives it.
        void Release();
        bool Held() const { return owner_.load() != nullptr; }
        // A busy place (a login being checked) is not taken; a place waiting again is the
        // newest of its address.
        void SetBusy(bool busy);
        // Its login was answered with a refusal: the place gives way before any waiting one.
        void SetAnswered();
        // A request of the connection was answered: its place is the newest of its address.
        void Renew();
        // Its address came in good standing while it was held: it goes last from now on.
        void SetKnown();

    private:
        friend class PendingConnections;
        Place(PendingConnections* owner, std::uint64_t id) : owner_(owner), id_(id) {}

        std::atomic<PendingConnections*> owner_{nullptr};
        std::uint64_t id_ = 0;
    };

    // What an admission took: the address whose place went, and how many it held then.
    struct Eviction {
        bool any = false;
        bool own = false;    // the newcomer's own address, past its share
        bool known = false;  // the place closed was a known peer's
        std::string address;
        std::size_t held = 0;
    };

    PendingConnections(std::size_t perAddress = kDefaultPerAddress,
                       std::size_t total = kDefaultTotal,
                       double graceSeconds = kDefaultGraceSeconds, Clock clock = {});
    PendingConnections(const PendingConnections&) = delete;
    PendingConnections& operator=(const PendingConnections&) = delete;

    // The console's one, shared by the CSTA server and the tool servers.
    static PendingConnections& Process();

    // New limits, for the admissions from now on (places held stay). 0 means no limit.
    void SetLimits(std::size_t perAddress, std::size_t total);
    std::size_t PerAddress() const;
    std::size_t Total() const;

    // A place for a connection of that address, taking another one's when the table is full
    // (`eviction` says whose); an empty place when no place may be taken. `close` may be empty
    // for a connection that cannot be closed from outside: its place is then never taken.
    // `known`: the address is in good standing (see above).
    Place Admit(const std::string& address, Close close, Eviction* eviction = nullptr,
                Arrived arrived = {}, bool known = false);
    // As many connections are closing as the total: accept nobody for now.
    bool ClosingFull() const;
    // Accept nobody for now: closing is full, or every place is held and none may be taken yet
    // (being checked, its login arrived, or within its grace).
    bool AdmitWaits() const;

    // The counted log line of an eviction, when there was one: the server, the address closed
    // and the newcomer's, and the limit (the address's share, or the total). A known peer's
    // place has a cause of its own (KnownPeerCause), so a flood of strangers' never holds it.
    void LogEviction(const char* server, const std::string& newcomer,
                     const Eviction& eviction) const;

    std::size_t Count() const;
    // Places of the address, busy or waiting.
    std::size_t CountOf(const std::string& address) const;
    // Connections closed for a newcomer whose place has not been given back yet.
    std::size_t Closing() const;
    // Admissions refused (no place might be taken), and places taken, so far.
    std::uint64_t Refused() const;
    std::uint64_t Evicted() const;

private:
    enum class State { kWaiting, kBusy, kAnswered, kClosing };
    struct Entry {
        std::string address;
        std::uint64_t since = 0;  // order of admission, or of the last change of state
        double admitted = 0;      // the clock's time of the admission
        State state = State::kWaiting;
        Close close;
        Arrived arrived;
        bool known = false;
    };
    struct Address {
        std::size_t held = 0;     // busy or waiting
        std::size_t closing = 0;  // closed for a newcomer, not given back yet
        std::set<std::pair<std::uint64_t, std::uint64_t>> waiting;   // (since, id), oldest first
        std::set<std::pair<std::uint64_t, std::uint64_t>> answered;  // (since, id), oldest first
    };

    void Give(std::uint64_t id);
    void MarkKnown(std::uint64_t id);
    // Moves a place that is not closing (and, with `from`, only one in that state) to `state`,
    // as the newest of that state.
    void Move(std::uint64_t id, State state, const State* from = nullptr);
    // Takes the entry out of the ordered set of its state.
    void Unlist(std::uint64_t id, const Entry& entry);
    // The place that a newcomer of `address` takes; 0 when none may be taken.
    std::uint64_t Victim(const std::string& address, bool known = false) const;
    // The place that goes among the strangers' (or, with `known`, the known peers'); 0: none.
    std::uint64_t VictimAmong(const std::string& address, bool known, double now) const;
    // May go now: it can be closed and its login has not arrived.
    bool Takeable(const Entry& entry, double now) const;
    double Now() const;
    void Remove(std::unordered_map<std::uint64_t, Entry>::iterator it);

    mutable std::mutex mutex_;
    std::size_t perAddress_;
    std::size_t total_;
    double graceSeconds_;
    Clock clock_;
    std::chrono::steady_clock::time_point epoch_;
    std::uint64_t next_ = 1;
    std::uint64_t refused_ = 0;
    std::uint64_t evicted_ = 0;
    std::size_t placed_ = 0;                                      // busy or waiting, every address
    std::size_t closing_ = 0;                                     // closing, every address
    std::set<std::pair<std::uint64_t, std::uint64_t>> answered_;  // every address, oldest first
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::map<std::string, Address> byAddress_;
};
