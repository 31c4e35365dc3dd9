#pragma once
// The bound on guessing the passwords of mailed commands, which must not let a sender who cannot
// read the replies keep the holder of the right password out. A mailed login is held back as a
// tool's login is (LoginGuard), keyed on its origin and the account's user: after a wrong password
// the key is held off (kFirstHoldSeconds, doubling with each one in a row up to kMaxHoldSeconds; a
// success clears it), and past the console's budget of failed checks a minute an origin without a
// successful login in the last day is refused too. A login held is refused without its password
// being checked, with one exception (HeldPasswords): once per hold period a user's held login is
// checked all the same (one look per kMaxHoldSeconds), and that look goes to the password sent most
// often while held.
//
// The origin is the address the mailbox's own server recorded when it took the mail (its topmost
// Received line, which the sender cannot write): a forger's failures then hold only the forger's
// address. A mail without it has only its sender (From, Return-Path) for an origin, which anyone
// can write: there a success tells the hold nothing (it would clear the hold, and give the
// standing, that a forger of the same sender then shares), and the look is what lets the right
// password in.
//
// A password already checked and found wrong is refused at once (kWrong) and counts for nothing:
// sending it again is no guess. A user that no account has is keyed as one user (kUnknownUser),
// so that inventing names buys nothing and no text of a login record that may be a password is
// kept; it never gets a look.
//
// What a refused login costs the console is bounded too: the refusals write one log line a minute
// (the rest are counted by the log's limiter), and at most one of them a minute
// (kReplyPeriodSeconds) gets a reply; the others get none.
//
//     Ask(login) --> kCheck: check the password, then Failed(login) or Succeeded(login)
//                --> kHeld: refuse at once, `wait` seconds left
//                --> kWrong: refuse at once (the password was found wrong before)
//
// The clock is the owner's (seconds of a steady clock; null: the process's), so tests move it.
// Used by the "Pop Server" task only; thread-safe all the same.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Aplicativos/Interfaces/Mail/HeldPasswords.h"

class LoginGuard;

class MailLoginLimit {
public:
    static constexpr double kFirstHoldSeconds = 1.0;
    static constexpr double kMaxHoldSeconds = 30.0;
    static constexpr double kReplyPeriodSeconds = 60.0;
    static constexpr const char* kUnknownUser = "?";

    using Clock = double (*)();
    enum class Verdict { kCheck, kHeld, kWrong };

    struct Login {
        // The address the mailbox's server recorded (Mail::origin), else the mail's sender.
        std::string origin;
        // The origin is the recorded address, which the mail's sender did not write.
        bool recorded = false;
        // The account's user, or kUnknownUser.
        std::string user;
        std::string password;
        // The generation of the accounts the password is checked against
        // (MailServer::AccountsGeneration).
        std::uint64_t accounts = 0;
    };

    explicit MailLoginLimit(Clock clock = nullptr);
    ~MailLoginLimit();

    // With kHeld, `wait` is the seconds left.
    Verdict Ask(const Login& login, double& wait);
    // A login checked and refused.
    void Failed(const Login& login);
    void Succeeded(const Login& login);
    // A refused login (checked or held): writes its log line, and answers whether it gets a
    // reply (the first of each kReplyPeriodSeconds does).
    bool Refused();

    // Logins checked and found wrong, logins checked through a hold (looks), and logins refused
    // in all, so far.
    std::size_t FailedChecks() const;
    std::size_t Looks() const;
    std::size_t Refusals() const;
    // The seconds of this limit's clock.
    double Now() const;

private:
    Clock clock_;
    std::unique_ptr<LoginGuard> guard_;
    mutable std::mutex mutex_;
    HeldPasswords held_;
    bool replied_ = false;
    double lastReply_ = 0.0;
    std::size_t failedChecks_ = 0;
    std::size_t looks_ = 0;
    std::size_t refusals_ = 0;
};
