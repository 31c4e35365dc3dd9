#pragma once
// The log channel of both programs: every text written here ends up as whole lines, one line at
// a time under a mutex, so lines of different threads never interleave. Debug lines and the
// runtime's lines go to stderr; the service shell's event lines go to stdout.
//
// Each printed line is decorated:
//   plain:    "2026-12-15 09:30:01.250 [Default0 #1] text"   local time, then the site (consoles)
//   journal:  "<6>[Default0 #1] text"                         the journal keeps the time itself
// The journal form is used for a stream that systemd's journal reads (JOURNAL_STREAM names its
// device and inode); the number is the line's syslog priority.
//
// Lines of the level Debug (start and stop of every task, connection attempts that are expected
// to fail while a peer starts) are printed only when debug output is on: the environment
// variable ORVO_DEBUG (not empty, not "0") or SetVerbose. The consoles inherit the variable from
// the manager.
//
// Tests can listen to the lines (undecorated) and keep them off stderr.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class DebugOutput {
public:
    // Syslog priorities.
    enum class Level { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };
    enum class Stream { Output, Error };

    using Listener = std::function<void(std::string_view line)>;

    static constexpr const char* kDebugVariable = "ORVO_DEBUG";
    static constexpr const char* kJournalVariable = "JOURNAL_STREAM";

    // Appends text to the calling thread's pending line; every completed line is emitted on
    // stderr at the level Info.
    static void Write(std::string_view text);
    // Emits what the calling thread has pending, even without a line end.
    static void Flush();
    // Emits one whole line (without its line end) at a level, on a stream.
    static void WriteLine(Level level, std::string_view line, Stream stream = Stream::Error);

    // Every emitted stderr line (without its '\n' and decoration, debug lines only when they are
    // printed) goes to the listener; with echo false it is not written to stderr. An empty
    // listener restores plain stderr output.
    static void SetListener(Listener listener, bool echo);

    // The site in front of every line of this process (a console): its name and id.
    static void SetSite(std::string_view name, std::uint32_t id);
    // Debug lines printed or not; the default comes from ORVO_DEBUG.
    static void SetVerbose(bool on);
    static bool Verbose();

    // The decoration of a line: journal form or plain form with the given time (seconds since
    // the epoch and milliseconds).
    static std::string Decorate(Level level, std::string_view line, std::string_view site,
                                bool journal, std::time_t seconds, unsigned milliseconds);
    // Whether the stream with this descriptor is the one JOURNAL_STREAM names.
    static bool IsJournalStream(int fd);
};

}  // namespace platform
