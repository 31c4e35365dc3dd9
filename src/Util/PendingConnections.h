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
// waiting connection, which is closed through the hook it was admitted with:
//   - the newcomer's own address gives its oldest when it already holds its share or more
//     (`perAddress`), so a flood churns only its own places;
//   - otherwise the address that holds the most waiting connections gives its oldest; between
//     addresses that hold as many, the one whose oldest connection is the oldest.
// Below the total nothing is refused and nobody is closed, whatever one address holds.
//
// A connection closed for a newcomer is `closing` until its owner gives its place back (its
// client is gone): it no longer counts in the total, but it still holds its id and threads. So
// that a flood cannot spend the ids faster than the closed connections give them back, once as
// many are closing as the total, a newcomer of an address with a connection still closing is
// refused at once (its socket closed, no id taken); other addresses are admitted as always.
//
// A place can be busy for a while (a browser in the middle of a request or an answer): it still
// counts in the total, but is not taken; when it is waiting again it is the newest of its
// address. A newcomer is refused only when every place of the table is busy.
//
//     Admit(address, close) --> Place (held by the connection)
//                                 |  Release() at the login, or its destructor when it goes;
//                                 |  or taken: its `close` runs and its counts go down at once
//                                 v
//                               counts of `address` and of the total go down
//
// Thread-safe: every call takes the object's own lock. A place's `close` is called under that
// lock, so it must take no lock that a caller of this object holds and must not call back; and
// a connection releases its place before its socket is closed (then `close` never touches a
// socket that is not its own any more). A Place must not outlive its table.

#include <atomic>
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

    // Closes the connection whose place was taken (from the thread of the admission).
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

        // Gives the place back (the login was accepted); nothing when empty or taken. A client's
        // reader and whoever deletes the client may both release it: one of them gives it.
        void Release();
        bool Held() const { return owner_.load() != nullptr; }
        // A busy place is not taken; a place waiting again is the newest of its address.
        void SetBusy(bool busy);

    private:
        friend class PendingConnections;
        Place(PendingConnections* owner, std::uint64_t id) : owner_(owner), id_(id) {}

        std::atomic<PendingConnections*> owner_{nullptr};
        std::uint64_t id_ = 0;
    };

    // What an admission took: the address whose place went, and how many it held then.
    struct Eviction {
        bool any = false;
        bool own = false;  // the newcomer's own address, past its share
        std::string address;
        std::size_t held = 0;
    };

    PendingConnections(std::size_t perAddress = kDefaultPerAddress,
                       std::size_t total = kDefaultTotal);
    PendingConnections(const PendingConnections&) = delete;
    PendingConnections& operator=(const PendingConnections&) = delete;

    // The console's one, shared by the CSTA server and the tool servers.
    static PendingConnections& Process();

    // New limits, for the admissions from now on (places held stay). 0 means no limit.
    void SetLimits(std::size_t perAddress, std::size_t total);
    std::size_t PerAddress() const;
    std::size_t Total() const;

    // A place for a connection of that address, taking another one's when the table is full
    // (`eviction` says whose); an empty place when every place is busy, or when its address has
    // connections still closing while the closing ones are as many as the total. `close` may be
    // empty for a connection that cannot be closed from outside: its place is then never taken.
    Place Admit(const std::string& address, Close close, Eviction* eviction = nullptr);

    // The counted log line of an eviction, when there was one: the server, the address closed
    // and the newcomer's, and the limit (the address's share, or the total).
    void LogEviction(const char* server, const std::string& newcomer,
                     const Eviction& eviction) const;

    std::size_t Count() const;
    // Places of the address, busy or waiting.
    std::size_t CountOf(const std::string& address) const;
    // Connections closed for a newcomer whose place has not been given back yet.
    std::size_t Closing() const;
    // Admissions refused (every place busy), and places taken, so far.
    std::uint64_t Refused() const;
    std::uint64_t Evicted() const;

private:
    struct Entry {
        std::string address;
        std::uint64_t since = 0;  // order of admission, or of the last end of a busy spell
        bool busy = false;
        bool closing = false;
        Close close;
    };
    struct Address {
        std::size_t held = 0;     // busy or waiting
        std::size_t closing = 0;  // closed for a newcomer, not given back yet
        std::set<std::pair<std::uint64_t, std::uint64_t>> waiting;  // (since, id), oldest first
    };

    void Give(std::uint64_t id);
    void SetBusy(std::uint64_t id, bool busy);
    // The waiting place that a newcomer of `address` takes; 0 when none may be taken.
    std::uint64_t Victim(const std::string& address) const;
    void Remove(std::unordered_map<std::uint64_t, Entry>::iterator it);

    mutable std::mutex mutex_;
    std::size_t perAddress_;
    std::size_t total_;
    std::uint64_t next_ = 1;
    std::uint64_t refused_ = 0;
    std::uint64_t evicted_ = 0;
    std::size_t placed_ = 0;   // busy or waiting, every address
    std::size_t closing_ = 0;  // closing, every address
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::map<std::string, Address> byAddress_;
};
