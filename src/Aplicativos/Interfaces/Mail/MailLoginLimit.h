#pragma once
// The bound on guessing the passwords of mailed commands. A mail's sender is a header that anyone
// can write, so a mailed login is held back as a tool's login is (LoginGuard): the sender and the
// account's user are held off after a wrong password (kFirstHoldSeconds, doubling with each one
// in a row up to kMaxHoldSeconds; a success clears them), and past the console's budget of failed
// checks a minute a sender without a successful login in the last day is refused too. A login
// held is refused without its password being looked at. A user that no account has is keyed as
// one user (kUnknownUser), so that inventing names buys nothing and no text of a login record
// that may be a password is kept.
//
// What a refused login costs the console is bounded too: the refusals write one log line a minute
// (the rest are counted by the log's limiter), and at most one of them a minute
// (kReplyPeriodSeconds) gets a reply; the others get none.
//
//     Ask(sender, user) --> kCheck: check the password, then Refused(...) or Accepted(...)
//                       --> kHeld: refuse at once, `wait` seconds left
//
// The clock is the owner's (seconds of a steady clock; null: the process's), so tests move it.
// Used by the "Pop Server" task only; thread-safe all the same.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

class LoginGuard;

class MailLoginLimit {
public:
    static constexpr double kFirstHoldSeconds = 1.0;
    static constexpr double kMaxHoldSeconds = 30.0;
    static constexpr double kReplyPeriodSeconds = 60.0;
    static constexpr const char* kUnknownUser = "?";

    using Clock = double (*)();
    enum class Verdict { kCheck, kHeld };

    explicit MailLoginLimit(Clock clock = nullptr);
    ~MailLoginLimit();

    // `user` is the account's user, or kUnknownUser. With kHeld, `wait` is the seconds left.
    Verdict Ask(const std::string& sender, const std::string& user, double& wait);
    // A login checked and refused.
    void Failed(const std::string& sender, const std::string& user);
    void Succeeded(const std::string& sender, const std::string& user);
    // A refused login (checked or held): writes its log line, and answers whether it gets a
    // reply (the first of each kReplyPeriodSeconds does).
    bool Refused();

    // Logins checked and found wrong, and logins refused in all, so far.
    std::size_t FailedChecks() const;
    std::size_t Refusals() const;
    // The seconds of this limit's clock.
    double Now() const;

private:
    Clock clock_;
    std::unique_ptr<LoginGuard> guard_;
    mutable std::mutex mutex_;
    bool replied_ = false;
    double lastReply_ = 0.0;
    std::size_t failedChecks_ = 0;
    std::size_t refusals_ = 0;
};
