/*
 * Routes debug text to stderr and to an optional listener. Write buffers a thread's unfinished
 * line in a thread_local Pending, which is emitted on Flush or when the thread ends; WriteLine
 * emits at once. Emit drops blank lines and passes the raw line to the listener. Unless that
 * listener took it without echo, Emit decorates the line with either a journal priority prefix or
 * a local timestamp, adds the site tag, converts it to UTF-8 and writes it to stderr. Debug-level
 * lines are printed only when verbose, which is read lazily from the environment unless SetVerbose
 * came first.
 */
#include "Platform/DebugOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {

// 0 unknown yet, 1 off, 2 on.
std::atomic<int> g_verbose{0};

std::mutex g_mutex;
DebugOutput::Listener g_listener;
// Mirrors whether a listener is set, so Emit can return early without taking the mutex.
std::atomic<bool> g_listening{false};
bool g_echo = true;
std::string g_site;

bool VerboseFromEnvironment() {
    const char* value = std::getenv(DebugOutput::kDebugVariable);
    // Any value other than an empty one or "0" turns verbose on, for example "1" or "yes".
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

bool Journal() {
    // The stream of a process does not change under it: asked once.
    static const bool err = DebugOutput::IsJournalStream(STDERR_FILENO);
    return err;
}

void WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // A failed or zero-byte write ends the loop, leaving the rest unwritten.
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// An empty line counts as blank, so empty lines are never emitted.
bool Blank(std::string_view line) {
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r') return false;
    }
    return true;
}

void Emit(DebugOutput::Level level, std::string_view line) {
    // A line with nothing to say is not written at all.
    if (Blank(line)) return;
    const bool printed = level != DebugOutput::Level::Debug || DebugOutput::Verbose();
    // Debug lines that are not printed still reach a listener.
    if (!printed && !DebugOutput::Listening()) return;
    // Stamped before taking the mutex, so the time is that of the call and not of the lock.
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_listener) {
        // The listener gets the undecorated, unconverted line and runs with g_mutex held, so it
        // must not call back into anything here that takes that mutex.
        g_listener(line, level);
        if (!g_echo) return;
    }
    if (!printed) return;
    std::string out = DebugOutput::Decorate(level, DebugOutput::ToUtf8(line), g_site, Journal(),
                                            static_cast<std::time_t>(ms / 1000),
                                            static_cast<unsigned>(ms % 1000));
    out.push_back('\n');
    WriteAll(STDERR_FILENO, out);
}

// Text a thread wrote without a line end yet, with the level of its last piece; emitted when the
// thread ends.
struct Pending {
    std::string text;
    DebugOutput::Level level = DebugOutput::Level::Info;
    // Runs at thread exit for the thread_local, so a last line without a line end is still
    // emitted.
    ~Pending() {
        if (!text.empty()) Emit(level, text);
    }
};

Pending& ThreadPending() {
    thread_local Pending pending;
    return pending;
}

}  // namespace

void DebugOutput::Write(std::string_view text, Level level) {
    Pending& thread = ThreadPending();
    std::string& pending = thread.text;
    // The whole buffered line takes the level of the latest piece: Write("a") then Write("b\nc",
    // Error) emits "ab" at Error and keeps "c".
    thread.level = level;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) break;
        pending.append(text.substr(start, nl - start));
        Emit(level, pending);
        pending.clear();
        start = nl + 1;
    }
    pending.append(text.substr(start));
}

void DebugOutput::Flush() {
    Pending& thread = ThreadPending();
    std::string& pending = thread.text;
    if (!pending.empty()) {
        Emit(thread.level, pending);
        pending.clear();
    }
}

void DebugOutput::WriteLine(Level level, std::string_view line) {
    Emit(level, line);
}

void DebugOutput::SetListener(Listener listener, bool echo) {
    std::lock_guard<std::mutex> guard(g_mutex);
    // Set before the listener under the same lock. Emit rechecks g_listener under the lock, so a
    // stale flag only costs an extra lock.
    g_listening.store(static_cast<bool>(listener));
    g_listener = std::move(listener);
    g_echo = echo;
}

bool DebugOutput::Listening() {
    return g_listening.load();
}

bool DebugOutput::Wanted(Level level) {
    // Lets callers skip formatting a line that Emit would drop.
    return level != Level::Debug || Verbose() || Listening();
}

void DebugOutput::SetSite(std::string_view name, std::uint32_t id) {
    // A site's name is a text of the system, ISO-8859-1.
    std::string site = Latin1ToUtf8(name);
    site += " #";
    site += std::to_string(id);
    std::lock_guard<std::mutex> guard(g_mutex);
    g_site = std::move(site);
}

void DebugOutput::SetVerbose(bool on) {
    g_verbose.store(on ? 2 : 1);
}

bool DebugOutput::Verbose() {
    int state = g_verbose.load();
    if (state == 0) {
        // The environment is read only while the state is still 0. compare_exchange replaces only
        // 0, so a SetVerbose that ran meanwhile wins.
        const int fromEnvironment = VerboseFromEnvironment() ? 2 : 1;
        // A SetVerbose that came first wins.
        g_verbose.compare_exchange_strong(state, fromEnvironment);
        state = g_verbose.load();
    }
    return state == 2;
}

// The texts of the system are ISO-8859-1, some lines carry UTF-8 already (file names, a few
// literal texts): a well-formed UTF-8 sequence is kept, every other byte above 0x7F is taken as
// the ISO-8859-1 character it stands for.
std::string DebugOutput::ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t length = 0;
        // C0, C1 and F5 to FF never start a sequence, so such bytes fall through to the ISO-8859-1
        // path.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
        }
        // A lead byte whose sequence would run past the end is treated as ISO-8859-1 too.
        bool whole = length != 0 && i + length <= n;
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = (p[i + k] & 0xC0) == 0x80;
        }
        if (whole && length >= 3) {
            // No overlong forms, surrogates or code points beyond U+10FFFF.
            const unsigned char d = p[i + 1];
            whole = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0) &&
                    !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (whole) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // For example, 0xE9 followed by an ASCII byte is not whole, so it becomes 0xC3 0xA9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        ++i;
    }
    return out;
}

std::string DebugOutput::Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Each byte of 0x80 or above becomes two bytes: 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string DebugOutput::Decorate(Level level, std::string_view line, std::string_view site,
                                  bool journal, std::time_t seconds, unsigned milliseconds) {
    std::string out;
    out.reserve(line.size() + site.size() + 32);
    // The journal form carries only the level's number in angle brackets, with no time of its own.
    if (journal) {
        out.push_back('<');
        out += std::to_string(static_cast<int>(level));
        out.push_back('>');
    } else {
        std::tm parts{};
        localtime_r(&seconds, &parts);
        char stamp[40];
        const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
        out.append(stamp, n);
        // The % 1000 keeps the field at three digits.
        std::snprintf(stamp, sizeof stamp, ".%03u ", milliseconds % 1000);
        out += stamp;
    }
    if (!site.empty()) {
        out.push_back('[');
        out += site;
        out += "] ";
    }
    out += line;
    return out;
}

bool DebugOutput::IsJournalStream(int fd) {
    const char* value = std::getenv(kJournalVariable);
    if (value == nullptr) return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    // The variable must hold "device:inode" in decimal. Anything else, or an fstat failure,
    // answers false.
    if (std::sscanf(value, "%llu:%llu", &device, &inode) != 2) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    return static_cast<unsigned long long>(info.st_dev) == device &&
           static_cast<unsigned long long>(info.st_ino) == inode;
}

}  // namespace platform
