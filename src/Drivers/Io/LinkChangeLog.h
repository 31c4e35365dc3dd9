#pragma once
// The exchange link's changes in the log. While the link changes seldom, each change is a line of
// its own, as the bridge status application has always said it:
//
//   PonteServerStatus TRAP_STOPED          the link stopped
//   PonteServerStatus TRAP_RUNNING         the link runs again
//
// A link that flaps would write two such lines a cut, or, were they counted as repeated lines
// are, be told only at the minute's end. So once the link has stopped kFlapStops times within one
// window (10 s unless set), it is said at once, with the causes the link gave for those stops:
//
//   enlace reiniciado 3 vezes nos últimos 10 s: conexão TCP encerrada pela central (3); as
//   próximas mudanças serão contadas
//
// and from then on the changes are counted instead of written: at the end of each window one
// line gives that window's stops, their causes, how often the link came back and how it is now:
//
//   enlace reiniciado 12 vezes nos últimos 10 s: conexão TCP encerrada pela central (12); de
//   volta 12 vezes; agora rodando
//   enlace de volta 1 vez nos últimos 10 s, sem reinícios; agora rodando
//
// A window with fewer stops than kFlapStops ends the counting after its line, and the next change
// is a line of its own again. So each stop and each return is written once: as its own line, or
// in the count of exactly one counting line (the line that opens the counting only says it
// starts; its count is of stops already written).
//
// The cause of a stop is the last one the link noted before it (NoteCause, from the thread that
// saw it); a stop without one says "causa não informada". The clock is the owner's (seconds), so
// tests move it; the lines are written when a change comes or at Flush, which the owner calls
// while Counting() holds. Thread-safe; the sink is called under the object's lock.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LinkChangeLog {
public:
    static constexpr double kWindowSeconds = 10.0;
    static constexpr std::size_t kFlapStops = 3;
    // Causes told apart in one counting line (the causes are a few texts of the link's code);
    // any further one is counted as the last.
    static constexpr std::size_t kMaxCauses = 8;

    static constexpr const char* kStoppedLine = "PonteServerStatus TRAP_STOPED";
    static constexpr const char* kRunningLine = "PonteServerStatus TRAP_RUNNING";

    using Sink = std::function<void(const std::string& line)>;
    using Clock = std::function<double()>;

    // Without a sink the lines go to the log at the Notice level; without a clock the steady
    // clock is used. `windowSeconds` above 0 replaces kWindowSeconds.
    explicit LinkChangeLog(Sink sink = {}, Clock clock = {}, double windowSeconds = 0);

    // Why the link is about to stop, or has just stopped (any thread).
    void NoteCause(std::string_view cause);
    // The link stopped; it runs again.
    void Stopped();
    void Running();
    // Writes the count of a window that is over.
    void Flush();
    // Writes what the window under way has counted so far, ends the counting and forgets the
    // stops seen (at the end of the bridge status application: nothing counted goes unsaid, and
    // a next one starts afresh).
    void Finish();
    // Changes are being counted: Flush must be called within the window.
    bool Counting() const;
    double WindowSeconds() const;
    // A window of that many seconds (above 0) from now on; tests shorten it.
    void SetWindow(double seconds);

    // The process's.
    static LinkChangeLog& Shared();

private:
    double Now() const;
    void Emit(const std::string& line);
    // Writes the counting lines of the windows over at `now`.
    void FlushLocked(double now);
    // The counting line of a window of `seconds` seconds (none when it counted nothing).
    void WriteCount(double seconds);
    std::string TakeCause();
    static void AddCause(std::vector<std::pair<std::string, std::size_t>>& causes,
                         const std::string& cause);
    static std::string CauseList(const std::vector<std::pair<std::string, std::size_t>>& causes);
    static std::string SecondsText(double seconds);

    Sink sink_;
    Clock clock_;
    double window_;
    mutable std::mutex mutex_;
    std::string cause_;  // noted since the last change
    bool running_ = false;
    // While changes are written one by one: the stops of the last window, with their causes.
    std::deque<std::pair<double, std::string>> recentStops_;
    // While they are counted: the window's start and what it counted.
    bool counting_ = false;
    double windowStart_ = 0;
    std::size_t stops_ = 0;
    std::size_t returns_ = 0;
    std::vector<std::pair<std::string, std::size_t>> causes_;
};
