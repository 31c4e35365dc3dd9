#pragma once
// What keeps a hold on mailed logins from keeping the holder of the right password out when the
// hold's key is all a forger's to write (a mail without its server's address: its sender and
// user are the forger's too). The logins of an account user that a hold refuses are remembered
// by their passwords, and once per look period (the longest hold) one of them is checked all the
// same: the "look" goes to the password sent most often while held, once it has been sent at least
// twice and strictly more often than any other still waiting. The holder of the right password
// sends the same one at each try, so it wins the look unless a forger sends one wrong password as
// often; that password is then checked, found wrong, and out of the race for good.
//
// A password checked and found wrong is remembered as such (Wrong) and refused from then on
// without a check (IsWrong): repeating it is no guess, so it neither holds anybody nor counts.
//
// Each look is a check, so guessing stays bounded: one more password a user each period.
//
// Passwords are kept only as digests under a key drawn when the object is made, never as text,
// and each digest carries the generation of the accounts it was seen under: once the accounts
// change, nothing from before counts. Bounded: kMaxWaiting passwords waiting (a newcomer takes
// the place of the one sent fewest times, the longest unseen among those), each forgotten
// kForgetSeconds after it was last sent; kMaxWrong passwords found wrong (the longest unseen
// gives way).
//
// Not thread-safe: the owner (MailLoginLimit) holds its lock. Times are the owner's clock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class HeldPasswords {
public:
    static constexpr std::size_t kMaxWaiting = 1024;
    static constexpr std::size_t kMaxWrong = 1024;
    static constexpr double kForgetSeconds = 600.0;

    explicit HeldPasswords(double lookPeriodSeconds);

    // The password was checked and found wrong under these accounts.
    bool IsWrong(const std::string& user, const std::string& password, std::uint64_t accounts,
                 double now);
    // A login of the user that a hold refuses: counted; true when it gets the period's look (it
    // is then to be checked, and Wrong or Right told).
    bool TakeLook(const std::string& user, const std::string& password, std::uint64_t accounts,
                  double now);
    void Wrong(const std::string& user, const std::string& password, std::uint64_t accounts,
               double now);
    void Right(const std::string& user, const std::string& password, std::uint64_t accounts);

    std::size_t Waiting() const { return waiting_.size(); }
    std::size_t KnownWrong() const { return wrong_.size(); }

private:
    struct Entry {
        std::string user;
        std::uint64_t accounts = 0;
        std::size_t sent = 0;
        double last = 0.0;
    };
    std::uint64_t Digest(const std::string& user, const std::string& password,
                         std::uint64_t accounts) const;
    void Forget(double now);

    const double lookPeriod_;
    std::uint64_t key_[2] = {};
    std::map<std::uint64_t, Entry> waiting_;
    std::map<std::uint64_t, double> wrong_;  // digest -> last seen
    std::map<std::string, double> lastLook_;
};
