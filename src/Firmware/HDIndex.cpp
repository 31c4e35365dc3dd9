/*
 * Maps the store's key operations onto the site INI file: the application is the section, the key
 * is the name, and the value is a word count followed by the words, each as four hex digits.
 * ReadKey reads in two steps: a short read to learn the count, then a read sized for that many
 * groups. WriteKey and ClearKey write a formatted value and report a failed write through Erro.
 * SlowQueue's Execute calls these operations from the store's task.
 */
#include "Firmware/HDIndex.h"

#include <cstdio>

#include "Platform/IniFile.h"
#include "RTOS/Erro.h"
#include "Util/SiteGlobals.h"

namespace {

constexpr std::size_t kGroupChars = 4;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Needs exactly four hex digits at at, e.g. "012C" gives 0x012C = 300; a short or non-hex group
// fails and leaves word unchanged.
bool ParseGroup(const std::string& s, std::size_t at, std::uint16_t& word) {
    if (at + kGroupChars > s.size()) return false;
    unsigned v = 0;
    for (std::size_t i = 0; i < kGroupChars; ++i) {
        const int d = HexDigit(s[at + i]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<unsigned>(d);
    }
    word = static_cast<std::uint16_t>(v);
    return true;
}

}  // namespace

HDIndex::HDIndex(const char* name) : SlowQueue(name, 0xFFFF) {}

HDIndex::~HDIndex() {
    Stop();
}

std::string HDIndex::Section(std::uint16_t app) {
    return "Application" + std::to_string(app);
}

std::string HDIndex::KeyName(std::uint16_t key) {
    char name[16];
    std::snprintf(name, sizeof(name), "Key%04X", key);
    return name;
}

std::string HDIndex::FormatValue(const std::vector<std::uint16_t>& words) {
    std::string value;
    value.reserve(kCountChars + kGroupChars * words.size());
    char group[8];
    // The count group comes first, e.g. [300] gives "0001012C" and an empty list gives "0000".
    std::snprintf(group, sizeof(group), "%04X", static_cast<unsigned>(words.size() & 0xFFFF));
    value += group;
    for (const std::uint16_t w : words) {
        std::snprintf(group, sizeof(group), "%04X", w);
        value += group;
    }
    return value;
}

bool HDIndex::ParseValue(const std::string& value, std::vector<std::uint16_t>& words) {
    words.clear();
    if (value.empty()) return true;
    std::uint16_t count = 0;
    if (!ParseGroup(value, 0, count)) return false;
    words.resize(count);
    // Groups after the count; characters beyond them are ignored.
    for (std::size_t i = count; i-- > 0;) {
        if (!ParseGroup(value, kCountChars + i * kGroupChars, words[i])) {
            words.clear();
            return false;
        }
    }
    return true;
}

int HDIndex::ReadIni(const std::string& section, const std::string& key, std::string& out,
                     std::size_t size, const std::string& def) {
    const std::string path = SiteGlobals::IniPath();
    platform::IniFile::Read(path, section, key, def, out, size);
    // A result equal to the default counts as missing, and the default is written back so that the
    // key exists afterwards.
    if (out != def) return 1;
    platform::IniFile::Write(path, section, key, def);
    return 0;
}

bool HDIndex::WriteIni(const std::string& section, const std::string& key,
                       const std::string& value) {
    return platform::IniFile::Write(SiteGlobals::IniPath(), section, key, value);
}

int HDIndex::WriteKey(std::uint16_t app, std::uint16_t key,
                      const std::vector<std::uint16_t>& words) {
    // 1 only when the file was written; 0 becomes status 2 in SlowQueue's answers.
    if (WriteIni(Section(app), KeyName(key), FormatValue(words))) return 1;
    Erro(1, "HD: falha ao gravar %s App %d %s", SiteGlobals::IniPath().c_str(), app,
         KeyName(key).c_str());
    return 0;
}

int HDIndex::ClearKey(std::uint16_t app, std::uint16_t key) {
    // An empty list is written as "0000", so a cleared key later reads as count 0, nothing stored.
    return WriteKey(app, key, {});
}

int HDIndex::ReadKey(std::uint16_t app, std::uint16_t key, std::vector<std::uint16_t>& words) {
    words.clear();
    const std::string section = Section(app);
    const std::string name = KeyName(key);
    std::string value;
    ReadIni(section, name, value, kFirstReadSize, "");
    std::uint16_t count = 0;
    // A missing key reads as empty and a bad count group as damaged; both give 1 with no words,
    // which is answered as nothing stored rather than as an error.
    if (value.empty() || !ParseGroup(value, 0, count)) {
        if (!value.empty()) Erro(1, "HD: valor inválido App %d %s", app, name.c_str());
        return 1;
    }
    if (count == 0) return 1;
    // Sized for the count group, the words and one character more, e.g. count 2 gives 4 + 8 + 1 =
    // 13.
    ReadIni(section, name, value, kCountChars + kGroupChars * std::size_t{count} + 1, "");
    // A damaged value is logged but still answers 1 with no words.
    if (!ParseValue(value, words)) {
        Erro(1, "HD: valor inválido App %d %s", app, name.c_str());
        words.clear();
    }
    return 1;
}
