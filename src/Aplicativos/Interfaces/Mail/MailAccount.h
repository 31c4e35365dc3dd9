#pragma once
// The settings records of the mail server, read from their parameter words. Texts in words go
// one character a byte, low byte first, and end at their first NUL or at the end of the field.
//
//   account (16 words, the tool servers' layout): {u16 trace flag; char user[20]; char
//   password[10]} alarm recipient (41 words): {u16 selector; char address[80]} authorised sender
//   (40 words): {char address[80]}
//
// A trailing partial record is ignored.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MailAccount {
public:
    static constexpr std::size_t kAccountWords = 16;
    static constexpr std::size_t kUserBytes = 20;
    static constexpr std::size_t kPasswordBytes = 10;
    static constexpr std::size_t kAlarmWords = 41;
    static constexpr std::size_t kSenderWords = 40;
    static constexpr std::size_t kAddressBytes = 80;

    struct Alarm {
        std::uint16_t selector;
        std::string address;
    };

    // The text of the field of `bytes` bytes that starts at byte `offset` of the words.
    static std::string TextAt(const std::vector<std::uint16_t>& words, std::size_t offset,
                              std::size_t bytes);
    // The login is accepted when the first account with that user has exactly that password.
    // An empty user or an empty password never logs in.
    static bool Check(const std::vector<std::uint16_t>& accounts, const std::string& user,
                      const std::string& password);
    // True when an account has that user.
    static bool HasUser(const std::vector<std::uint16_t>& accounts, const std::string& user);
    // The users of the accounts whose password fills its kPasswordBytes bytes: a mailed login
    // keeps kPasswordBytes - 1 characters of a password, so they never log in by mail.
    static std::vector<std::string> FullPasswordUsers(const std::vector<std::uint16_t>& accounts);
    // The trace flag of the first account with that user, else 0.
    static std::uint16_t Flag(const std::vector<std::uint16_t>& accounts, const std::string& user);
    static std::vector<Alarm> Alarms(const std::vector<std::uint16_t>& words);
    // True when the address equals one of the authorised senders (ignoring case).
    static bool IsAuthorised(const std::vector<std::uint16_t>& senders, const std::string& address);
};
