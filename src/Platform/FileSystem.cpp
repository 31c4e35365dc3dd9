/*
 * Thin POSIX wrappers for paths, files and directories, each reporting failure by its result and
 * leaving errno for LastErrorText. ReplaceFile and RemoveStaleReplacements share one naming
 * scheme: ReplacementPattern builds the temporary name that mkostemp fills in, and IsReplacementOf
 * recognises exactly that shape again, so the two must change together with the kReplace
 * constants. NameFromText and TextFromName convert between single-byte ISO-8859-1 texts and their
 * two-byte UTF-8 forms. The program's own location is read from /proc/self/exe.
 */
#include "Platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

bool FileSystem::IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileSystem::Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool FileSystem::CreatePath(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    std::string part;
    part.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        part.push_back(path[i]);
        const bool end = (i + 1 == path.size());
        // Each prefix ending in '/' and the whole path are made in turn: "a/b/c" gives mkdir of
        // "a/", "a/b/" and "a/b/c". A lone leading "/" is skipped, and EEXIST lets existing levels
        // pass; a level that exists as a plain file is caught by the IsDirectory check at the end.
        if ((path[i] == '/' || end) && part != "/") {
            if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
        }
    }
    return IsDirectory(path);
}

bool FileSystem::ModifiedTime(const std::string& path, std::time_t& when) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    when = st.st_mtime;
    return true;
}

// The C mode is mapped to open flags so that a created file can get `perm` (still reduced by the
// umask); the 'b' letter has no effect here, and only the first letter and a '+' anywhere count.
std::FILE* FileSystem::Open(const std::string& path, const char* mode, unsigned perm) {
    int flags = 0;
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            flags = plus ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            // An unknown first letter fails like a bad fopen mode, so LastErrorText reports an
            // invalid argument.
            errno = EINVAL;
            return nullptr;
    }
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, perm);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    // When fdopen fails, the descriptor is closed so none is left open.
    if (f == nullptr) ::close(fd);
    return f;
}

long FileSystem::FileSize(const std::string& path) {
    struct stat st {};
    // -1 when the file cannot be stat'ed, which callers can tell apart from an empty file's 0.
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

bool FileSystem::Remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool FileSystem::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileSystem::RemoveTree(const std::string& path) {
    std::error_code ec;
    // The error_code form keeps remove_all from throwing; a failure shows only in the result.
    std::filesystem::remove_all(path, ec);
    return !ec;
}

namespace {

// ReplaceFile's temporary file of "dir/name" is "dir/.name.tmp-" followed by
// kReplaceSuffixChars letters and digits: hidden, and marked so that no copy a person makes
// beside the file ("name.backup", "name.old123") looks like one.
constexpr const char* kReplacePrefix = ".";
constexpr const char* kReplaceMark = ".tmp-";
constexpr const char* kReplaceSuffix = "XXXXXX";
constexpr std::size_t kReplaceSuffixChars = 6;

// "cfg/site.ini" gives "cfg/.site.ini.tmp-XXXXXX" and "site.ini" gives ".site.ini.tmp-XXXXXX";
// mkostemp replaces the trailing X's.
std::string ReplacementPattern(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, start) + kReplacePrefix + path.substr(start) + kReplaceMark +
           kReplaceSuffix;
}

bool IsReplacementOf(const std::string& name, const std::string& target) {
    const std::string head = kReplacePrefix + target + kReplaceMark;
    // The name must be the exact head plus kReplaceSuffixChars letters or digits: for target
    // "site.ini", ".site.ini.tmp-a1B2c3" matches, but ".site.ini.tmp-a1B2c" and "site.ini.backup"
    // do not.
    if (name.size() != head.size() + kReplaceSuffixChars) return false;
    if (name.compare(0, head.size(), head) != 0) return false;
    for (std::size_t i = head.size(); i < name.size(); ++i) {
        const char c = name[i];
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

}  // namespace

int FileSystem::RemoveStaleReplacements(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The directory keeps its trailing '/'; a bare name is looked up in ".". A path ending in '/'
    // has no target, and nothing is removed.
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string target = slash == std::string::npos ? path : path.substr(slash + 1);
    if (target.empty()) return 0;
    int removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    // Iteration stops at the first error, so a directory that cannot be read yields 0.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsReplacementOf(name, target)) continue;
        // Only plain files: a link or directory of that name is not one of ours.
        std::error_code typeError;
        // is_regular_file follows links, so a link to a file passes that test and is only rejected
        // by is_symlink.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

bool FileSystem::ReplaceFile(const std::string& path, const void* data, std::size_t size,
                             unsigned perm) {
    std::string temporary = ReplacementPattern(path);
    // mkostemp rewrites the X's in place, so the pattern is held in a mutable string that
    // afterwards names the real temporary file.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // fchmod sets `perm` exactly, without the umask, over the mode mkostemp gave the file.
    bool ok = ::fchmod(fd, static_cast<mode_t>(perm)) == 0;
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // A write cut short by a signal is retried; a write of 0 bytes counts as a failure so the
        // loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so the name never points at bytes that are not yet on
    // the disk.
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Flushing the directory makes the rename itself durable; a failure here is ignored because
    // the new file is already in place.
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::string FileSystem::NameFromText(const std::string& text) {
    std::string name;
    name.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            name.push_back(c);
        } else {
            // 0xE9 becomes 0xC3 0xA9: the top two bits go into the lead byte and the low six bits
            // into the continuation byte.
            name.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            name.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return name;
}

std::string FileSystem::TextFromName(const std::string& name) {
    std::string text;
    text.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            text.push_back(name[i]);
            continue;
        }
        // Only the two-byte forms of U+0080..U+00FF fit a text of the system.
        if ((byte != 0xC2 && byte != 0xC3) || i + 1 >= name.size()) return name;
        const auto next = static_cast<unsigned char>(name[i + 1]);
        if ((next & 0xC0) != 0x80) return name;
        text.push_back(static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F)));
        ++i;
    }
    return text;
}

std::string FileSystem::ProgramPath() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the length comes from n; a failure gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string FileSystem::ProgramDirectory() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    // Without /proc the current directory stands in.
    if (n <= 0) return CurrentDirectory();
    std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string FileSystem::CurrentDirectory() {
    char buf[PATH_MAX];
    // When getcwd fails, for example on a path longer than the buffer, "./" is returned; the root
    // "/" gets no second slash.
    if (::getcwd(buf, sizeof(buf)) == nullptr) return "./";
    std::string dir(buf);
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string FileSystem::LastErrorText() {
    // errno is read here, so this must be called before any other call that can change it.
    return std::error_code(errno, std::generic_category()).message();
}

}  // namespace platform
