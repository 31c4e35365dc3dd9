/*
 * Turns an account list's words into records and one record back into words, and matches typed
 * texts against the stored fields. Both directions pack text low byte first, so a record made by
 * Words and read back by List yields the same user and password, cut to 20 and 10 bytes.
 */
#include "Aplicativos/Interfaces/ToolAccount.h"

#include <algorithm>
#include <cstring>

namespace {

// strnlen caps the read at the field size, so a field that fills all its bytes and has no NUL
// stays in bounds.
std::string FieldText(const char* field, std::size_t size) {
    return std::string(field, ::strnlen(field, size));
}

// Compares without stopping at the first difference, so that the time taken tells nothing of
// how much of a password matched.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

std::vector<ToolAccount> ToolAccount::List(const std::uint16_t* words, std::uint32_t count) {
    std::vector<ToolAccount> out;
    if (words == nullptr) return out;
    // Only whole records are read: with count 40, records start at words 0 and 16, and the last 8
    // words are dropped.
    for (std::uint32_t r = 0; r + kWords <= count; r += kWords) {
        ToolAccount a;
        a.flag = words[r];
        // 15 text words give 30 bytes: the first 20 are the user, the next 10 the password.
        char bytes[(kWords - 1) * 2];
        for (std::uint32_t i = 0; i < kWords - 1; ++i) {
            bytes[2 * i] = static_cast<char>(words[r + 1 + i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(words[r + 1 + i] >> 8);
        }
        std::memcpy(a.user, bytes, kUserBytes);
        std::memcpy(a.password, bytes + kUserBytes, kPasswordBytes);
        out.push_back(a);
    }
    return out;
}

std::vector<std::uint16_t> ToolAccount::Words(std::uint16_t flag, const std::string& user,
                                              const std::string& password) {
    // Zeroed first, so a shorter text ends in NUL; a 10-byte password fills its field with no NUL,
    // which FieldText still reads correctly.
    char bytes[(kWords - 1) * 2] = {};
    std::memcpy(bytes, user.data(), std::min<std::size_t>(user.size(), kUserBytes));
    std::memcpy(bytes + kUserBytes, password.data(),
                std::min<std::size_t>(password.size(), kPasswordBytes));
    std::vector<std::uint16_t> out(kWords, 0);
    out[0] = flag;
    for (std::uint32_t i = 0; i < kWords - 1; ++i)
        out[1 + i] =
            static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string ToolAccount::User() const {
    return FieldText(user, kUserBytes);
}

std::string ToolAccount::Password() const {
    return FieldText(password, kPasswordBytes);
}

bool ToolAccount::UserIs(const std::string& text) const {
    return text.find('\0') == std::string::npos && User() == text;
}

bool ToolAccount::PasswordIs(const std::string& text) const {
    // The password goes through SameText, which checks every byte once the sizes match; the user
    // uses a plain comparison.
    return text.find('\0') == std::string::npos && SameText(Password(), text);
}
