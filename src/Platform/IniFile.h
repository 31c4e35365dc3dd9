#pragma once
// Settings files of sections and "key=value" lines, read and written the way the console's store
// expects of profile files:
// - section and key names are compared without case, and blanks around names and values are
//   trimmed; the first matching section and the first matching key in it win;
// - a missing file, section or key reads as the default, and a value is cut to the buffer size
//   minus one;
// - a write changes the value in place and keeps every other line, comment and the order; a new
//   key goes after the last entry of its section, a new section at the end of the file;
// - lines are written with CR LF, and LF alone is accepted on reading;
// - the file is replaced through a temporary file and a rename, with mode 0600 (it holds
//   passwords), so a failed write leaves the old file whole.
// Lines starting with ';' are comments.

#include <cstddef>
#include <string>

namespace platform {

class IniFile {
public:
    // The value of `key` in `section`, or `def`, at most size - 1 characters (nothing when size is
    // 0). Answers the length of what was copied into `out`.
    static std::size_t Read(const std::string& path, const std::string& section,
                            const std::string& key, const std::string& def, std::string& out,
                            std::size_t size);
    // Sets `key` in `section` to `value`, creating the file, section or key when missing. False
    // when the file cannot be written (the old one is left as it was).
    static bool Write(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& value);
};

}  // namespace platform
