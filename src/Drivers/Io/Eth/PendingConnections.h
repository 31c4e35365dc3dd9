#pragma once
// Connections that have been accepted but have not yet logged in (a CSTA association, a tool's
// login), counted per peer address and in total for every server of the process together. The
// servers take a place at accept and give it back at the login, or when the connection goes;
// an accept that finds no place is refused and its socket closed at once.
//
// Why: every accepted connection holds a dynamic object id of the process's one pool (300 ids,
// shared with the console's own calls and the SNMP agent's peers) and two threads. Without a
// bound a peer that never logs in could hold every id by re-opening its connections, and no new
// client, tool login or console call would get one. With it, connections without a login hold
// at most `total` ids (a quarter of the pool by default) and one address at most `perAddress`;
// the rest stays for peers that log in.
//
//     Admit(address) --> Place (held by the connection's client)
//                          |  Release() at the login, or its destructor when the client goes
//                          v
//                        counts of `address` and of the total go down
//
// Thread-safe: every call takes the object's own lock. A Place must not outlive its
// PendingConnections (the process's one lives as long as the process).

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

class PendingConnections {
public:
    static constexpr std::size_t kDefaultPerAddress = 8;
    // A quarter of the 301 dynamic ids (10300..10600).
    static constexpr std::size_t kDefaultTotal = 75;

    // A connection's place; empty when none was given.
    class Place {
    public:
        Place() = default;
        ~Place() { Release(); }
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        // Gives the place back (the login was accepted); nothing when empty.
        void Release();
        bool Held() const { return owner_ != nullptr; }

    private:
        friend class PendingConnections;
        Place(PendingConnections* owner, std::string address)
            : owner_(owner), address_(std::move(address)) {}

        PendingConnections* owner_ = nullptr;
        std::string address_;
    };

    PendingConnections(std::size_t perAddress = kDefaultPerAddress,
                       std::size_t total = kDefaultTotal);
    PendingConnections(const PendingConnections&) = delete;
    PendingConnections& operator=(const PendingConnections&) = delete;

    // The process's one, shared by the CSTA server and the tool servers.
    static PendingConnections& Process();

    // New limits, for the admissions from now on (places held stay). 0 means no limit.
    void SetLimits(std::size_t perAddress, std::size_t total);
    std::size_t PerAddress() const;
    std::size_t Total() const;

    // A place for a connection of that address; an empty one when the address or the total is
    // at its limit.
    Place Admit(const std::string& address);

    std::size_t Count() const;
    std::size_t CountOf(const std::string& address) const;
    // Admissions refused so far.
    std::uint64_t Refused() const;

private:
    void Give(const std::string& address);

    mutable std::mutex mutex_;
    std::size_t perAddress_;
    std::size_t total_;
    std::size_t count_ = 0;
    std::uint64_t refused_ = 0;
    std::map<std::string, std::size_t> byAddress_;
};
