#pragma once
// Bounds password guessing on one server, in two ways:
//   - a hold-off per peer address and user name (PeerHoldOff): a login whose checks keep failing
//     is held off for a growing while; another user behind the same address is not;
//   - a budget across addresses: failed checks of every address are counted over the last
//     kWindowSeconds; once `budget` of them have failed there, a login from an address that
//     has not logged in successfully within `trustSeconds` is refused unchecked, while an
//     address with a recent success is still checked. So many addresses at once make at most
//     `budget` checked guesses a minute, and a client that logged in before still gets in.
// A login refused by either is refused without its password being looked at, and the server
// tells the peer it was held, not that its password was wrong.
//
//     Ask(address, user) --> kCheck: check the password, then Failed(...) or Succeeded(...)
//                        --> kHeld / kOverBudget: refuse at once, `wait` seconds left
//
// The clock is the caller's (seconds of a steady clock), so tests move it instead of sleeping.
// At most `maxTrusted` addresses with a success are remembered (the oldest success goes first).
// Thread-safe: every call takes the object's own lock.

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "Util/PeerHoldOff.h"

class LoginGuard {
public:
    static constexpr double kWindowSeconds = 60.0;
    static constexpr std::size_t kDefaultBudget = 30;
    static constexpr double kTrustSeconds = 24 * 3600.0;
    static constexpr std::size_t kMaxTrusted = 1024;

    // A budget that follows the console's setting (SetConsoleBudget).
    static constexpr std::size_t kConsoleBudget = static_cast<std::size_t>(-1);

    struct Policy {
        PeerHoldOff::Policy holdOff;
        std::size_t budget = kDefaultBudget;  // failed checks per window; 0: no budget
        double trustSeconds = kTrustSeconds;
        std::size_t maxTrusted = kMaxTrusted;
    };

    enum class Verdict { kCheck, kHeld, kOverBudget };
    struct Answer {
        Verdict verdict = Verdict::kCheck;
        double wait = 0.0;  // seconds until the hold or the budget lets it be checked again
    };

    LoginGuard();
    explicit LoginGuard(const Policy& policy);

    void SetPolicy(const Policy& policy);
    void SetBudget(std::size_t budget);
    Policy GetPolicy() const;

    Answer Ask(const std::string& address, const std::string& user, double now) const;
    // A failed check: counted in the budget; answers the hold it starts (0 while the free
    // failures last).
    double Failed(const std::string& address, const std::string& user, double now);
    // A successful check clears the user's hold and trusts the address for trustSeconds.
    void Succeeded(const std::string& address, const std::string& user, double now);

    // Failures in a row of that address and user.
    int Failures(const std::string& address, const std::string& user) const;
    // Failed checks within the window that ends now (at most the budget is remembered).
    std::size_t FailedInWindow(double now) const;
    // Logins refused unchecked for the budget, so far.
    std::size_t OverBudget() const;

    // The budget of every guard of the console's servers that follows it (the application
    // loader's setting).
    static void SetConsoleBudget(std::size_t budget);
    static std::size_t ConsoleBudget();

    // The hold-off's key of an address and a user (an address never holds a '/').
    static std::string KeyOf(const std::string& address, const std::string& user);

private:
    bool Trusted(const std::string& address, double now) const;
    std::size_t Budget() const;
    void Trim(double now) const;

    mutable std::mutex mutex_;
    Policy policy_;
    PeerHoldOff holdOff_;
    mutable std::deque<double> failures_;  // times of the latest failed checks, oldest first
    std::map<std::string, double> trusted_;
    mutable std::size_t overBudget_ = 0;

    static std::atomic<std::size_t> consoleBudget_;
};
