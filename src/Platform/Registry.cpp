/*
 * Keeps a two-level ordered map, from key to value name to text, that Load fills by parsing the
 * text file line by line and Save writes back as bracketed sections of name=value lines. The empty
 * value name stands for a key's default value and is written as "@", so Load turns "@" back into
 * the empty name and SetValue refuses "@" as a name. SetValue also refuses text the line format
 * cannot carry. Because the maps are ordered, the saved file is sorted by key and then by value
 * name.
 */
#include "Platform/Registry.h"

#include <cstdio>

#include "Platform/FileSystem.h"

namespace platform {

namespace {

constexpr const char* kDefaultValueName = "@";

bool CarriesOnALine(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos;
}

std::string Trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    const std::size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

}  // namespace

bool Registry::Load(const std::string& path) {
    keys_.clear();
    std::FILE* f = FileSystem::Open(path, "rb");
    if (f == nullptr) return false;
    std::string text;
    char buffer[4096];
    bool tooLarge = false;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0) break;
        text.append(buffer, n);
        // The bound is checked after each chunk, so Load stops at most one buffer's worth past
        // kMaxFileBytes instead of reading a huge file to its end.
        if (text.size() > kMaxFileBytes) {
            tooLarge = true;
            break;
        }
    }
    std::fclose(f);
    if (tooLarge) return false;

    std::string key;
    bool haveKey = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Trimming drops a '\r' at either end, so files with CRLF line ends parse the same as LF
        // ones; a last line without '\n' is still taken because end falls back to the text's size.
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.size() > kMaxLineChars) {
            keys_.clear();
            return false;
        }
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // A section needs at least one character between the brackets: "[]" falls through to the
        // value check and, having no '=', fails the load. Naming a section creates the key even
        // when no value follows it.
        if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
            key = line.substr(1, line.size() - 2);
            keys_[key];
            haveKey = true;
            continue;
        }
        const std::size_t eq = line.find('=');
        // A value line before any section, a line without '=', or one with nothing before '='
        // after trimming fails the whole load and leaves the registry empty.
        if (!haveKey || eq == std::string::npos || eq == 0) {
            keys_.clear();
            return false;
        }
        std::string name = Trim(line.substr(0, eq));
        if (name == kDefaultValueName) name.clear();
        // Only the name is trimmed; the value keeps everything after the first '=', including
        // later '=' signs and leading spaces, while trailing spaces went with the line trim.
        keys_[key][name] = line.substr(eq + 1);
    }
    return true;
}

// Keys with no values still get their section line, so they survive a reload as empty keys.
bool Registry::Save(const std::string& path) const {
    std::string text;
    for (const auto& [key, values] : keys_) {
        text += "[" + key + "]\n";
        for (const auto& [name, value] : values)
            text += (name.empty() ? std::string(kDefaultValueName) : name) + "=" + value + "\n";
    }
    return FileSystem::ReplaceFile(path, text.data(), text.size());
}

bool Registry::HasKey(const std::string& key) const {
    return keys_.count(key) != 0;
}

void Registry::CreateKey(const std::string& key) {
    keys_[key];
}

void Registry::DeleteKey(const std::string& key) {
    // Subkeys are matched by the key plus a backslash, so deleting "A" removes "A\B" and "A\B\C"
    // but leaves "AB".
    const std::string below = key + "\\";
    for (auto it = keys_.begin(); it != keys_.end();) {
        if (it->first == key || it->first.compare(0, below.size(), below) == 0) {
            it = keys_.erase(it);
        } else {
            ++it;
        }
    }
}

bool Registry::GetValue(const std::string& key, const std::string& name, std::string& value) const {
    const auto k = keys_.find(key);
    if (k == keys_.end()) return false;
    const auto v = k->second.find(name);
    if (v == k->second.end()) return false;
    value = v->second;
    return true;
}

bool Registry::SetValue(const std::string& key, const std::string& name, const std::string& value) {
    // Refused input stores nothing: line ends or NUL would split a line of the file, '=' in a name
    // would move the split point Load uses, and "@" is reserved for the default value.
    if (!CarriesOnALine(key) || key.find(']') != std::string::npos || !CarriesOnALine(name) ||
        name.find('=') != std::string::npos || name == kDefaultValueName ||
        !CarriesOnALine(value)) {
        return false;
    }
    keys_[key][name] = value;
    return true;
}

void Registry::DeleteValue(const std::string& key, const std::string& name) {
    const auto k = keys_.find(key);
    if (k != keys_.end()) k->second.erase(name);
}

}  // namespace platform
