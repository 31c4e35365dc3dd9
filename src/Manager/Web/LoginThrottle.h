#pragma once
// Bounds the password guesses of the web console's login: an address that gives a wrong password
// kMaxFailures times in a row may not try again for kLockSeconds (each try in that time is
// answered as a wrong password, without looking at it). A right password clears the address's
// count. Each address is counted apart, so that guesses from one machine do not lock the others
// out. At most kMaxAddresses addresses are remembered; the oldest one not locked makes room.

#include <cstddef>
#include <map>
#include <string>

class LoginThrottle {
public:
    static constexpr int kMaxFailures = 5;
    static constexpr double kLockSeconds = 30.0;
    static constexpr std::size_t kMaxAddresses = 256;

    // Times are seconds of a steady clock.
    bool Allowed(const std::string& address, double now) const;
    // Seconds the address must still wait; 0 when it may try.
    double HeldFor(const std::string& address, double now) const;
    // Records a wrong password; true when it locks the address.
    bool Failed(const std::string& address, double now);
    void Succeeded(const std::string& address);
    std::size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        int failures = 0;
        double lockedUntil = 0.0;
        double last = 0.0;
    };
    void MakeRoom(double now);

    std::map<std::string, Entry> entries_;
};
