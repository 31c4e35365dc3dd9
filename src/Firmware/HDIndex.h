#pragma once
// The store's key operations on the site INI file (the site directory's "Orvo.ini"):
//
//   section   "Application<id>"      the application id in decimal, e.g. Application10001
//   key       "Key<KKKK>"            the parameter key in 4 upper-case hex digits, e.g. Key4000
//   value     "<NNNN><WWWW>..."      the word count, then each word, 4 upper-case hex digits each
//
// e.g. the list [(300, 10004), (405, 10204)] is "0004012C2714019527DC"; an empty block "0000".
// Reading a key that is missing leaves it in the file with an empty value. A value that is not
// made of hex groups, or holds fewer groups than its count, reads as nothing stored.

#include <cstdint>
#include <string>
#include <vector>

#include "Firmware/SlowQueue.h"

class HDIndex : public SlowQueue {
public:
    // Characters of the count at the start of a value.
    static constexpr std::size_t kCountChars = 4;
    // The first read of a value takes this many characters (enough for the count).
    static constexpr std::size_t kFirstReadSize = 20;

    explicit HDIndex(const char* name);
    ~HDIndex() override;

    static std::string Section(std::uint16_t app);
    static std::string KeyName(std::uint16_t key);
    static std::string FormatValue(const std::vector<std::uint16_t>& words);
    // False for a damaged value; an empty or "0000" value gives no words.
    static bool ParseValue(const std::string& value, std::vector<std::uint16_t>& words);

protected:
    int ClearKey(std::uint16_t app, std::uint16_t key) override;
    int ReadKey(std::uint16_t app, std::uint16_t key, std::vector<std::uint16_t>& words) override;
    int WriteKey(std::uint16_t app, std::uint16_t key,
                 const std::vector<std::uint16_t>& words) override;

private:
    // Reads the value; a value equal to the default is written back so that the key exists
    // afterwards. Answers 0 in that case, else 1.
    static int ReadIni(const std::string& section, const std::string& key, std::string& out,
                       std::size_t size, const std::string& def);
    static bool WriteIni(const std::string& section, const std::string& key,
                         const std::string& value);
};
