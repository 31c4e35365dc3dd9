/*
 * Reads and writes settings files by loading the whole file, splitting it into lines and
 * classifying each line with SectionName and Entry, which share Trim and SameName. Read walks the
 * lines to the first matching key of the first matching section and falls back to the default.
 * Write scans the same way, noting the section, its last entry and the key's line, then edits the
 * vector of lines and replaces the file as a whole.
 */
#include "Platform/IniFile.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "Platform/FileSystem.h"

namespace platform {

namespace {

constexpr const char* kLineEnd = "\r\n";

// Appends to `text`, so callers pass an empty string; false when the file cannot be opened or a
// read fails.
bool ReadAll(const std::string& path, std::string& text) {
    std::FILE* f = FileSystem::Open(path, "rb");
    if (f == nullptr) return false;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// The lines of the file without their ends (LF or CR LF).
std::vector<std::string> Lines(const std::string& text) {
    // "a\r\nb\n" gives "a" and "b": a final line end adds no empty line, and a '\r' is dropped
    // only at the end of a line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Compares byte by byte through std::tolower; names of different lengths never match.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool IsComment(const std::string& trimmed) {
    return !trimmed.empty() && trimmed[0] == ';';
}

// "[name]" gives name; false for any other line.
bool SectionName(const std::string& line, std::string& name) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    const std::size_t close = t.find(']');
    // A missing ']' takes the rest of the line: "[net" gives "net", and "[ net ] x" gives "net".
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// "key=value" gives both, trimmed; false for comments and lines without '='.
bool Entry(const std::string& line, std::string& key, std::string& value) {
    const std::string t = Trim(line);
    // A line starting with '[' is excluded so that a section header holding '=' never counts as an
    // entry.
    if (t.empty() || IsComment(t) || t[0] == '[') return false;
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    // The first '=' splits the line, so "url=a=b" gives the key "url" and the value "a=b".
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

}  // namespace

std::size_t IniFile::Read(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& def, std::string& out,
                          std::size_t size) {
    // The default stays when the file cannot be read or nothing matches.
    std::string found = def;
    std::string text;
    if (ReadAll(path, text)) {
        bool inSection = false;
        bool sectionSeen = false;
        for (const std::string& line : Lines(text)) {
            std::string name, k, v;
            if (SectionName(line, name)) {
                // Only the first section of that name counts.
                if (inSection) break;
                inSection = !sectionSeen && SameName(name, section);
                sectionSeen = sectionSeen || inSection;
                continue;
            }
            if (inSection && Entry(line, k, v) && SameName(k, key)) {
                found = v;
                break;
            }
        }
    }
    if (size == 0) {
        out.clear();
        return 0;
    }
    // With size 4 the value "secret" becomes "sec" and 3 is returned.
    out = found.size() > size - 1 ? found.substr(0, size - 1) : found;
    return out.size();
}

bool IniFile::Write(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value) {
    std::string text;
    // A missing file counts as empty, but an existing file that cannot be read stops the write
    // before anything changes.
    if (FileSystem::Exists(path) && !ReadAll(path, text)) return false;
    std::vector<std::string> lines = Lines(text);

    // Where the section is, where its last entry is, and the key's own line.
    bool inSection = false;
    bool sectionFound = false;
    // lastEntry starts at the header line, so a new key in an empty section goes right below the
    // header.
    std::size_t lastEntry = 0;
    std::size_t keyLine = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name, k, v;
        if (SectionName(lines[i], name)) {
            if (inSection) break;
            if (!sectionFound && SameName(name, section)) {
                inSection = true;
                sectionFound = true;
                lastEntry = i;
            }
            continue;
        }
        if (!inSection) continue;
        if (Entry(lines[i], k, v)) {
            lastEntry = i;
            // Only the first matching key is remembered, the same one that Read finds.
            if (keyLine == lines.size() && SameName(k, key)) keyLine = i;
        }
    }

    if (keyLine < lines.size()) {
        // The key keeps its own spelling; only its value changes.
        std::string k, v;
        // Parsing the line again yields the trimmed key in its own spelling; the line is rebuilt
        // as "key=value", so blanks around '=' are dropped.
        Entry(lines[keyLine], k, v);
        lines[keyLine] = k + "=" + value;
    } else if (sectionFound) {
        // Blank lines and comments after the last entry stay after the new key: "[a]", "x=1", "",
        // "[b]" becomes "[a]", "x=1", "key=value", "", "[b]".
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), key + "=" + value);
    } else {
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + value);
    }

    std::string out;
    for (const std::string& line : lines) {
        out += line;
        // Every line, the last one too, ends with CR LF, so a file that used LF alone is rewritten
        // with CR LF.
        out += kLineEnd;
    }
    return FileSystem::ReplaceFile(path, out.data(), out.size(), FileSystem::kFileMode);
}

}  // namespace platform
