#pragma once
// A small settings file in the shape of a registry: keys named by paths with '\' between their
// parts, each holding named text values ("" is the key's default value). The file is text:
//
//   [OrvoMultiSiteMaldren\{6D1B...}]
//   @=OrvoMultiSiteMaldren
//   LocalService=OrvoMultiSiteMaldren
//
// "@" stands for the default value; names and values are kept on one line each (a value cannot
// hold a line end). Save replaces the file atomically.

#include <cstddef>
#include <map>
#include <string>

namespace platform {

class Registry {
public:
    // Bounds on what Load reads.
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;
    static constexpr std::size_t kMaxLineChars = 1024;

    // Reads the file. False when it is missing, too large, or holds a line that is neither a
    // key, a value, a comment (';' or '#') nor blank; the registry is then empty.
    bool Load(const std::string& path);
    // Writes every key in order; false when the file cannot be replaced.
    bool Save(const std::string& path) const;

    bool HasKey(const std::string& key) const;
    void CreateKey(const std::string& key);
    // Deletes the key and every key below it.
    void DeleteKey(const std::string& key);
    bool IsEmpty() const { return keys_.empty(); }

    // False when the key or the value does not exist.
    bool GetValue(const std::string& key, const std::string& name, std::string& value) const;
    // Creates the key when needed; false for a name or value that a line cannot carry.
    bool SetValue(const std::string& key, const std::string& name, const std::string& value);
    void DeleteValue(const std::string& key, const std::string& name);

private:
    std::map<std::string, std::map<std::string, std::string>> keys_;
};

}  // namespace platform
