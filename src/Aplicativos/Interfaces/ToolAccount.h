#pragma once
// One account of a tool server's or the SNMP agent's account list (parameter key 0x4001), 16
// words:
//
//   word 0        flag      nonzero: sessions under this user keep a trace file
//   words 1-10    user      20 bytes, NUL-terminated unless it fills all 20
//   words 11-15   password  10 bytes, NUL-terminated unless it fills all 10
//
// Texts are bytes in the words' order, the low byte of each word first. The list is the
// parameter's words taken 16 at a time; a trailing partial record is ignored. Names and passwords
// compare byte by byte up to the first NUL or the end of the field, case-sensitive.

#include <cstdint>
#include <string>
#include <vector>

struct ToolAccount {
    static constexpr std::uint32_t kWords = 16;
    static constexpr std::uint32_t kUserBytes = 20;
    static constexpr std::uint32_t kPasswordBytes = 10;

    std::uint16_t flag = 0;
    char user[kUserBytes] = {};
    char password[kPasswordBytes] = {};

    // The records of an account list.
    static std::vector<ToolAccount> List(const std::uint16_t* words, std::uint32_t count);
    // The words of one record (defaults, tests).
    static std::vector<std::uint16_t> Words(std::uint16_t flag, const std::string& user,
                                            const std::string& password);

    // The user and the password as texts (up to the first NUL or the field's end).
    std::string User() const;
    std::string Password() const;
    // True when the whole of `text` equals the field's text; a text holding a NUL never does.
    bool UserIs(const std::string& text) const;
    bool PasswordIs(const std::string& text) const;
};
