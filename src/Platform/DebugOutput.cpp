#include "Platform/DebugOutput.h"

#include <unistd.h>

#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex g_mutex;
DebugOutput::Listener g_listener;
bool g_echo = true;

void Emit(std::string_view line) {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_listener) g_listener(line);
    if (!g_listener || g_echo) {
        std::string out(line);
        out.push_back('\n');
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(STDERR_FILENO, p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
}

// Text a thread wrote without a line end yet; emitted when the thread ends.
struct Pending {
    std::string text;
    ~Pending() {
        if (!text.empty()) Emit(text);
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
        Emit(pending);
        pending.clear();
        start = nl + 1;
    }
    pending.append(text.substr(start));
}

void DebugOutput::Flush() {
    std::string& pending = ThreadPending().text;
    if (!pending.empty()) {
        Emit(pending);
        pending.clear();
    }
}

void DebugOutput::SetListener(Listener listener, bool echo) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_listener = std::move(listener);
    g_echo = echo;
}

}  // namespace platform
