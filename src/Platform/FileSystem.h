#pragma once
// Files and directories. Paths use '/'. Directories made here get mode 0700 and files 0600:
// site directories hold settings and traces that can carry secrets.

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

namespace platform {

class FileSystem {
public:
    static constexpr unsigned kDirMode = 0700;
    static constexpr unsigned kFileMode = 0600;

    // Creates every missing directory of `path`, one level after the other. True when the whole
    // path exists as a directory afterwards.
    static bool CreatePath(const std::string& path, unsigned mode = kDirMode);
    static bool IsDirectory(const std::string& path);
    static bool Exists(const std::string& path);
    // Last modification time; false when the file does not exist.
    static bool ModifiedTime(const std::string& path, std::time_t& when);
    // fopen with a C mode ("rb", "wb", "ab", ...); a file it creates gets `perm`.
    static std::FILE* Open(const std::string& path, const char* mode, unsigned perm = kFileMode);
    static long FileSize(const std::string& path);
    static bool Remove(const std::string& path);
    static bool Rename(const std::string& from, const std::string& to);
    // Removes the directory and everything below it. Symbolic links are removed as links, never
    // followed. False when something could not be removed.
    static bool RemoveTree(const std::string& path);
    // Replaces the file `path` with `size` bytes of `data` so that no reader and no crash ever
    // sees a mix of old and new or an empty file: the bytes go to a temporary file in the same
    // directory (".<name>.tmp-" and six random letters or digits), are flushed to the disk, and the
    // temporary file is renamed over `path` (then the directory is flushed too). The new file gets
    // `perm`. False when a step fails; `path` is then untouched and no temporary file is left.
    static bool ReplaceFile(const std::string& path, const void* data, std::size_t size,
                            unsigned perm = kFileMode);
    // Removes the temporary files that a ReplaceFile of `path` left when it was cut short (the
    // process killed in the middle), and nothing else: a copy such as "<name>.backup" stays. The
    // number of files removed.
    static int RemoveStaleReplacements(const std::string& path);
    // A text of the system (ISO-8859-1) as a file name of this machine (UTF-8).
    static std::string NameFromText(const std::string& text);
    // The reverse: a file name or command-line word of this machine (UTF-8) as a text of the
    // system. A word that is no UTF-8, or holds a character beyond ISO-8859-1, is kept as it is.
    static std::string TextFromName(const std::string& name);
    // Full path of the running program.
    static std::string ProgramPath();
    // Directory of the running program, with a trailing '/'.
    static std::string ProgramDirectory();
    static std::string CurrentDirectory();
    // The text of the error of this thread's last failed call here.
    static std::string LastErrorText();
};

}  // namespace platform
