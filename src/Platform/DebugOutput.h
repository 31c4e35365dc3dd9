#pragma once
// The debugger channel: every text written here ends up as whole lines on stderr, one line at a
// time under a mutex, so lines of different threads never interleave. Tests can listen to the
// lines and keep them off stderr.

#include <functional>
#include <string_view>

namespace platform {

class DebugOutput {
public:
    using Listener = std::function<void(std::string_view line)>;

    // Appends text to the calling thread's pending line; every completed line is emitted.
    static void Write(std::string_view text);
    // Emits what the calling thread has pending, even without a line end.
    static void Flush();

    // Every emitted line (without its '\n') goes to the listener; with echo false it is not
    // written to stderr. An empty listener restores plain stderr output.
    static void SetListener(Listener listener, bool echo);
};

}  // namespace platform
