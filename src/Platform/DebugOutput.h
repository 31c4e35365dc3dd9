#pragma once
// The log channel of both programs: every text written here ends up as whole lines, one line at
// a time under a mutex, so lines of different threads never interleave. Every line goes to one
// stream, stderr (the service's journal under systemd): the runtime's lines, the service shell's
// events, the consoles' lines (they share the manager's stderr) and the debug lines.
//
// Each printed line is decorated:
//   plain:    "2026-12-15 09:30:01.250 [Default0 #1] text"   local time, then the site (consoles)
//   journal:  "<6>[Default0 #1] text"                         the journal keeps the time itself
// The journal form is used for a stream that systemd's journal reads (JOURNAL_STREAM names its
// device and inode); the number is the line's syslog priority.
//
// Lines of the level Debug (start and stop of every task, connection attempts that are expected
// to fail while a peer starts, status probes) are printed only when debug output is on: the
// environment variable ORVO_DEBUG (not empty, not "0") or SetVerbose. The consoles inherit the
// variable from the manager.
//
// Every line printed is UTF-8 (the system's texts are ISO-8859-1 and are converted on the way
// out), and a line that is empty or holds only blanks is not printed.
//
// Tests can listen to the lines (undecorated, as the system wrote them, debug lines included)
// and keep them off stderr.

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

    using Listener = std::function<void(std::string_view line, Level level)>;

    static constexpr const char* kDebugVariable = "ORVO_DEBUG";
    static constexpr const char* kJournalVariable = "JOURNAL_STREAM";

    // Appends text to the calling thread's pending line; every completed line is emitted on
    // stderr at the level.
    static void Write(std::string_view text, Level level = Level::Info);
    // Emits what the calling thread has pending, even without a line end.
    static void Flush();
    // Emits one whole line (without its line end) at a level.
    static void WriteLine(Level level, std::string_view line);

    // Every emitted stderr line (without its '\n' and decoration, debug lines too) goes to the
    // listener with its level; with echo false it is not written to stderr. An empty listener
    // restores plain stderr output.
    static void SetListener(Listener listener, bool echo);
    static bool Listening();
    // Whether a line of the level goes anywhere (printed or listened to): callers skip the
    // formatting of a line nobody takes.
    static bool Wanted(Level level);

    // The site in front of every line of this process (a console): its name and id.
    static void SetSite(std::string_view name, std::uint32_t id);
    // Debug lines printed or not; the default comes from ORVO_DEBUG.
    static void SetVerbose(bool on);
    static bool Verbose();

    // The text as UTF-8: well-formed UTF-8 sequences kept, every other byte above 0x7F taken as
    // ISO-8859-1.
    static std::string ToUtf8(std::string_view text);
    // An ISO-8859-1 text as UTF-8.
    static std::string Latin1ToUtf8(std::string_view text);

    // The decoration of a line: journal form or plain form with the given time (seconds since
    // the epoch and milliseconds).
    static std::string Decorate(Level level, std::string_view line, std::string_view site,
                                bool journal, std::time_t seconds, unsigned milliseconds);
    // Whether the stream with this descriptor is the one JOURNAL_STREAM names.
    static bool IsJournalStream(int fd);
};

}  // namespace platform
