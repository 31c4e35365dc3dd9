/*
 * Reads the site's account, alarm and sender tables, which are arrays of fixed-size word records
 * holding packed text fields, low byte first. Each lookup walks whole records, and any trailing
 * partial record is ignored. Account records keep a flag in word 0, the user name from byte 2, and
 * the password right after it. Alarm records keep a value in word 0 and an address from byte 2.
 * Sender records keep an address from byte 0.
 */
#include "Aplicativos/Interfaces/Mail/MailAccount.h"

#include <cctype>

namespace {

// Compares in a time that does not depend on where the texts differ.
bool SameSecret(const std::string& a, const std::string& b) {
    // A size mismatch already makes the result false, but the loop still runs over the shorter
    // length.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Compares byte by byte with std::tolower in the current C locale. Texts of different lengths
// never match.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::vector<std::uint16_t> Record(const std::vector<std::uint16_t>& words, std::size_t index,
                                  std::size_t recordWords) {
    // The callers' loop bounds ensure that (index + 1) * recordWords never exceeds the number of
    // words.
    return {words.begin() + static_cast<std::ptrdiff_t>(index * recordWords),
            words.begin() + static_cast<std::ptrdiff_t>((index + 1) * recordWords)};
}

}  // namespace

std::string MailAccount::TextAt(const std::vector<std::uint16_t>& words, std::size_t offset,
                                std::size_t bytes) {
    std::string text;
    // The offset and length are in bytes, so byte 2 is the low byte of word 1. A field filled to
    // its last byte has no NUL and is read to its full width.
    for (std::size_t i = offset; i < offset + bytes && i / 2 < words.size(); ++i) {
        const auto c = static_cast<char>((words[i / 2] >> (8 * (i % 2))) & 0xFF);
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

bool MailAccount::Check(const std::vector<std::uint16_t>& accounts, const std::string& user,
                        const std::string& password) {
    // An empty user or password never matches, even against an empty stored field.
    if (user.empty() || password.empty()) return false;
    for (std::size_t i = 0; i < accounts.size() / kAccountWords; ++i) {
        const auto record = Record(accounts, i, kAccountWords);
        // Only the first record with this user is checked. A later record with the same name is
        // never tried.
        if (TextAt(record, 2, kUserBytes) != user) continue;
        return SameSecret(TextAt(record, 2 + kUserBytes, kPasswordBytes), password);
    }
    return false;
}

bool MailAccount::HasUser(const std::vector<std::uint16_t>& accounts, const std::string& user) {
    if (user.empty()) return false;
    for (std::size_t i = 0; i < accounts.size() / kAccountWords; ++i) {
        if (TextAt(Record(accounts, i, kAccountWords), 2, kUserBytes) == user) return true;
    }
    return false;
}

std::vector<std::string> MailAccount::FullPasswordUsers(
    const std::vector<std::uint16_t>& accounts) {
    std::vector<std::string> users;
    for (std::size_t i = 0; i < accounts.size() / kAccountWords; ++i) {
        const auto record = Record(accounts, i, kAccountWords);
        // A password that fills its whole field is exactly kPasswordBytes characters long, with no
        // NUL inside it.
        if (TextAt(record, 2 + kUserBytes, kPasswordBytes).size() == kPasswordBytes)
            users.push_back(TextAt(record, 2, kUserBytes));
    }
    return users;
}

std::uint16_t MailAccount::Flag(const std::vector<std::uint16_t>& accounts,
                                const std::string& user) {
    for (std::size_t i = 0; i < accounts.size() / kAccountWords; ++i) {
        const auto record = Record(accounts, i, kAccountWords);
        // Returns word 0 of the first matching record. A missing user gives 0, the same as a
        // stored flag of 0.
        if (TextAt(record, 2, kUserBytes) == user) return record[0];
    }
    return 0;
}

std::vector<MailAccount::Alarm> MailAccount::Alarms(const std::vector<std::uint16_t>& words) {
    std::vector<Alarm> alarms;
    for (std::size_t i = 0; i < words.size() / kAlarmWords; ++i) {
        const auto record = Record(words, i, kAlarmWords);
        // Every record becomes an alarm, even one with an empty address.
        alarms.push_back({record[0], TextAt(record, 2, kAddressBytes)});
    }
    return alarms;
}

bool MailAccount::IsAuthorised(const std::vector<std::uint16_t>& senders,
                               const std::string& address) {
    if (address.empty()) return false;
    for (std::size_t i = 0; i < senders.size() / kSenderWords; ++i) {
        // The address is matched without regard to case, so "Op@Site" matches "op@site".
        if (SameIgnoringCase(TextAt(Record(senders, i, kSenderWords), 0, kAddressBytes), address)) {
            return true;
        }
    }
    return false;
}
