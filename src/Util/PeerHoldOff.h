#pragma once
// The holds of one LoginGuard, by key (an address, or an address and a user): servers use the
// guard, never this table. After a refused login the key is held off: with the policy's free
// failures used up, each further failure holds it for firstHold, doubling with every failure in a
// row up to maxHold. A success clears the key.
//
// The clock is the caller's (seconds of a steady clock), so tests move it instead of sleeping.
// An address quiet for kForgetAfter seconds past the end of its hold starts afresh. At most
// policy.maxPeers addresses are remembered: the one least recently seen and not held makes room.
// Thread-safe: every call takes the object's own lock.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

class PeerHoldOff {
public:
    struct Policy {
        int freeFailures = 0;    // failures in a row allowed before the first hold
        double firstHold = 1.0;  // seconds of the first hold
        double maxHold = 30.0;   // the hold doubles up to this
        std::size_t maxPeers = 1024;
    };
    static constexpr double kForgetAfter = 600.0;

    PeerHoldOff();
    explicit PeerHoldOff(const Policy& policy);

    void SetPolicy(const Policy& policy);
    Policy GetPolicy() const;

    // Seconds the address must still wait; 0 when it may try.
    double HeldFor(const std::string& peer, double now) const;
    // Records a refused try; answers the hold it starts (0 while free failures remain).
    double Failed(const std::string& peer, double now);
    void Succeeded(const std::string& peer);
    // Failures in a row recorded for the address.
    int Failures(const std::string& peer) const;
    std::size_t Count() const;

    // Seconds of the process's steady clock, for callers without a clock of their own.
    static double SteadyNow();

private:
    struct Entry {
        int failures = 0;
        double heldUntil = 0.0;
        double last = 0.0;
    };
    void MakeRoom(double now);

    mutable std::mutex mutex_;
    Policy policy_;
    std::map<std::string, Entry> entries_;
};
