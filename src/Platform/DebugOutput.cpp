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
bool g_echo = true;
std::string g_site;

bool VerboseFromEnvironment() {
    const char* value = std::getenv(DebugOutput::kDebugVariable);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

bool JournalFor(int fd) {
    // The streams of a process do not change under it: asked once each.
    static const bool out = DebugOutput::IsJournalStream(STDOUT_FILENO);
    static const bool err = DebugOutput::IsJournalStream(STDERR_FILENO);
    return fd == STDOUT_FILENO ? out : err;
}

void WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void Emit(DebugOutput::Level level, std::string_view line, DebugOutput::Stream stream) {
    if (level == DebugOutput::Level::Debug && !DebugOutput::Verbose()) return;
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const int fd = stream == DebugOutput::Stream::Output ? STDOUT_FILENO : STDERR_FILENO;
    std::lock_guard<std::mutex> guard(g_mutex);
    if (stream == DebugOutput::Stream::Error && g_listener) {
        g_listener(line);
        if (!g_echo) return;
    }
    std::string out = DebugOutput::Decorate(level, line, g_site, JournalFor(fd),
                                            static_cast<std::time_t>(ms / 1000),
                                            static_cast<unsigned>(ms % 1000));
    out.push_back('\n');
    WriteAll(fd, out);
}

// Text a thread wrote without a line end yet; emitted when the thread ends.
struct Pending {
    std::string text;
    ~Pending() {
        if (!text.empty()) Emit(DebugOutput::Level::Info, text, DebugOutput::Stream::Error);
    }
};

Pending& ThreadPending() {
    thread_local Pending pending;
    return pending;
}

}  // namespace

void DebugOutput::Write(std::string_view text) {
    std::string& pending = ThreadPending().text;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) break;
        pending.append(text.substr(start, nl - start));
        Emit(Level::Info, pending, Stream::Error);
        pending.clear();
        start = nl + 1;
    }
    pending.append(text.substr(start));
}

void DebugOutput::Flush() {
    std::string& pending = ThreadPending().text;
    if (!pending.empty()) {
        Emit(Level::Info, pending, Stream::Error);
        pending.clear();
    }
}

void DebugOutput::WriteLine(Level level, std::string_view line, Stream stream) {
    Emit(level, line, stream);
}

void DebugOutput::SetListener(Listener listener, bool echo) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_listener = std::move(listener);
    g_echo = echo;
}

void DebugOutput::SetSite(std::string_view name, std::uint32_t id) {
    std::string site(name);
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
        const int fromEnvironment = VerboseFromEnvironment() ? 2 : 1;
        // A SetVerbose that came first wins.
        g_verbose.compare_exchange_strong(state, fromEnvironment);
        state = g_verbose.load();
    }
    return state == 2;
}

std::string DebugOutput::Decorate(Level level, std::string_view line, std::string_view site,
                                  bool journal, std::time_t seconds, unsigned milliseconds) {
    std::string out;
    out.reserve(line.size() + site.size() + 32);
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
    if (std::sscanf(value, "%llu:%llu", &device, &inode) != 2) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    return static_cast<unsigned long long>(info.st_dev) == device &&
           static_cast<unsigned long long>(info.st_ino) == inode;
}

}  // namespace platform
