#pragma once
// What a login may do now, and why: the one hold-off of every server that checks a secret (the
// CSTA association, the tool servers, the SNMP agent's community and login, the manager's web
// console). Each server asks before it checks, tells the outcome after, and only chooses how to
// refuse; the answer carries the text of its log line and the seconds left.
//
//     Ask(address, user) --> kCheck: check the secret, then Failed(...) or Succeeded(...)
//                        --> kHeld / kOverBudget: refuse at once, unchecked, `wait` s left
//
// Three bounds:
//   - a hold per key (PeerHoldOff): with `freeFailures` used up, each failure in a row holds the
//     key firstHold, doubling up to maxHold. The key is what the login really checks: the address
//     alone where one secret serves every user (policy.perUser false), so rotating user names
//     buys nothing. Where each user has a password (perUser), a user that had a success from the
//     address has a key of its own (address and user), and every other user of the address
//     shares the address's key: a user known there is not held by another's failures, and a
//     guesser rotating unknown names is held as one.
//   - a budget across addresses: failed checks of every address over the last kWindowSeconds,
//     at most `perAddressInBudget` of them from one address, so one address cannot spend it
//     alone. Once `budget` have failed, a login from an address not in good standing is refused
//     unchecked.
//   - good standing: an address (and, perUser, the user at it) with a success within
//     trustSeconds is still checked past the budget, and, with holdKnown false, never held (for
//     secrets whose source can be forged, as an SNMP community's). At most maxTrusted keys are
//     kept (GoodStanding), across restarts when Keep names a file.
//
// The clock is the caller's (seconds of a steady clock), so tests move it instead of sleeping.
// Thread-safe: every call takes the object's own lock (the standing file is written outside it).

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "Util/GoodStanding.h"
#include "Util/PeerHoldOff.h"

class LoginGuard {
public:
    static constexpr double kWindowSeconds = 60.0;
    static constexpr std::size_t kDefaultBudget = 30;
    static constexpr std::size_t kPerAddressInBudget = 3;
    static constexpr double kTrustSeconds = 24 * 3600.0;
    static constexpr std::size_t kMaxTrusted = 1024;
    // A user name longer than this is keyed by its start.
    static constexpr std::size_t kMaxKeyUserChars = 64;

    // A budget that follows the console's setting (SetConsoleBudget).
    static constexpr std::size_t kConsoleBudget = static_cast<std::size_t>(-1);

    struct Policy {
        PeerHoldOff::Policy holdOff;
        std::size_t budget = kDefaultBudget;  // failed checks per window; 0: no budget
        double trustSeconds = kTrustSeconds;
        std::size_t maxTrusted = kMaxTrusted;
        bool perUser = false;   // each user has its own password
        bool holdKnown = true;  // false: an address in good standing is never held
        std::size_t perAddressInBudget = kPerAddressInBudget;
    };

    enum class Verdict { kCheck, kHeld, kOverBudget };
    struct Answer {
        Verdict verdict = Verdict::kCheck;
        // Ask: seconds until the login may be checked again; Failed: the hold it started.
        double wait = 0.0;
        // The address (or the user at it) is in good standing.
        bool known = false;
        // Why, for the log line: "limite: espera por endereço, mais 4 s"; empty when nothing
        // holds it.
        std::string text;
        // The kind of line: "held", "budget" (Ask), or "refused" (Failed, and a check).
        const char* kind = "refused";

        bool Refused() const { return verdict != Verdict::kCheck; }
        // The log cause of a line about this answer: the server's name and the kind, made a
        // known peer's cause (KnownPeerCause) for a peer in good standing, so that a flood from
        // strangers never hides a known peer's line.
        std::string Cause(std::string_view server) const;
    };

    LoginGuard();
    explicit LoginGuard(const Policy& policy);

    void SetPolicy(const Policy& policy);
    void SetBudget(std::size_t budget);
    Policy GetPolicy() const;
    // Keeps the good standings in `path` (read now, written whole on each new one; the file kept
    // already is not read again); an empty path keeps them in memory only.
    void Keep(const std::string& path, double now);

    Answer Ask(const std::string& address, const std::string& user, double now);
    // A failed check: counted in the budget and in the key's hold; kHeld when it starts a hold.
    Answer Failed(const std::string& address, const std::string& user, double now);
    // A successful check clears the key's hold and puts the address (and the user) in good
    // standing.
    void Succeeded(const std::string& address, const std::string& user, double now);

    // Failures in a row of the key that address and user are held under.
    int Failures(const std::string& address, const std::string& user, double now) const;
    bool Known(const std::string& address, const std::string& user, double now) const;
    // Failed checks within the window that ends now (at most the budget is remembered).
    std::size_t FailedInWindow(double now) const;
    // Logins refused unchecked for the budget, so far.
    std::size_t OverBudget() const;

    // The budget of every guard of the console's servers that follows it (the application
    // loader's setting).
    static void SetConsoleBudget(std::size_t budget);
    static std::size_t ConsoleBudget();

    // Seconds of the process's steady clock, for callers without a clock of their own.
    static double SteadyNow() { return PeerHoldOff::SteadyNow(); }

private:
    struct Failure {
        double when;
        std::string address;
    };
    // The hold-off key of that address and user now, and whether it is the user's own.
    std::string HoldKey(const std::string& address, const std::string& user, double now,
                        bool* own) const;
    bool KnownLocked(const std::string& address, const std::string& user, double now) const;
    std::size_t Budget() const;
    void Trim(double now) const;
    void WriteStanding(std::string path, std::string text, unsigned long sequence);

    mutable std::mutex mutex_;
    Policy policy_;
    PeerHoldOff holdOff_;
    mutable std::deque<Failure> failures_;  // the latest failed checks, oldest first
    GoodStanding standing_;
    std::size_t overBudget_ = 0;
    unsigned long standingSequence_ = 0;

    std::mutex writeMutex_;
    unsigned long written_ = 0;  // the sequence of the text last written

    static std::atomic<std::size_t> consoleBudget_;
};
