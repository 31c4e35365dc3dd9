#pragma once
// Keeps a flood of one kind of line from flooding the log, or from hiding the other lines. A
// line is written with its cause: a short key that names the server and the kind of line
// ("ProgTcpServer login refused"), never what a peer chose or can forge (its address, a user
// name), so that a flood from many addresses is one cause. What the line is about, when a peer
// chose it (its address), may travel beside it as its subject. Each cause has a budget of its
// own: in a period of kPeriodSeconds from its first line, a cause writes at most kLinesPerCause
// lines, each of a text it has not written in the period; a line of a text already written, and
// every line beyond the budget, is only counted (RepeatCounter). When the period is over the
// count is written once, naming only what it counted:
//   "<the one text counted> (repetida N vezes no último minuto)"       every counted line alike
//   "<cause>: N linhas a mais no último minuto, de K endereços"       lines that differed
// (", de K endereços" only for lines that named their subject), and a new period of counting
// starts. A cause quiet for a whole period is forgotten, so its next line is written again. A
// flood of one cause is counted and every other line still gets out at once.
//
// A line that must not wait for a flood of its kind to end gets a cause of its own. A refusal of
// a peer that gave the right secret before (its address is no forgery) is such a line: its
// cause is KnownPeerCause(<the kind's cause>), so that strangers' refusals of the same kind,
// however many, never hold it back.
//
// At most kMaxCauses causes are counted at once. The causes are kinds of lines named by the code,
// so the table holds every kind a process writes; should it fill all the same, the cause whose
// period began first gives way (its count is written then) and the newcomer's line is written.
//
// A line no flood may hide or delay (a port that could not be opened, a server that stopped
// listening) is written with WriteAlways: at once, and its cause's later lines are counted from
// there. Start and stop lines do not go through the limiter at all.
//
// The counts are written when a line of any cause comes after the period's end, or by Flush:
// a LogFlusher calls it when a count is due (the console's and the manager's). The clock is the
// caller's (seconds of a steady clock), so tests move it instead of sleeping. Thread-safe; the
// sink is called under the limiter's lock and must not write through the limiter.
//
// A cause names a kind of line in words a reader of the log understands, never a format: a count
// line shows it ("<cause>: N linhas a mais no último minuto"). Where only a format is known (the
// runtime's reports, the XML-RPC transport's errors), CauseOfFormat makes the cause from it.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/DebugOutput.h"
#include "Util/RepeatCounter.h"

// The levels of the log channel (also named so by the runtime's debug print).
using LogLevel = platform::DebugOutput::Level;

class LogLimiter {
public:
    static constexpr double kPeriodSeconds = 60.0;
    static constexpr std::size_t kLinesPerCause = 20;
    static constexpr std::size_t kMaxCauses = 256;

    using Sink = std::function<void(LogLevel level, const std::string& line)>;
    using Clock = std::function<double()>;

    // Without a sink the lines go to the log channel; without a clock the steady clock is used.
    explicit LogLimiter(Sink sink = {}, Clock clock = {});

    // Writes the line unless its cause has written one in the current period; true when written.
    // `subject` is what the line is about when a peer chose it (its address): a count tells how
    // many different ones it counted.
    bool Write(std::string_view cause, LogLevel level, std::string_view line,
               std::string_view subject = {});
    // Writes the line now, whatever its cause has written: the cause's count so far is written
    // first, and its next lines are counted from this one.
    void WriteAlways(std::string_view cause, LogLevel level, std::string_view line);
    // Writes the counts of the periods that are over.
    void Flush();
    // How many lines of the cause were counted and not written in its current period.
    std::size_t Repeats(std::string_view cause) const;
    // Seconds (by the limiter's clock) until the first count is due, 0 when one is due already;
    // negative when nothing is counted.
    double SecondsToNextCount() const;
    // Called (under the limiter's lock: it must only take note) whenever a cause counts its first
    // line of a period, so that whoever waits for the next count looks again. One listener; an
    // empty one removes it.
    void SetCountListener(std::function<void()> listener);

    // The cause of a line known only by its format: the format's words before its first
    // conversion ("XmlRpcServer::acceptConnection: too many connections (%d)" gives
    // "XmlRpcServer::acceptConnection: too many connections"), without the blanks and the
    // punctuation that ended them; a format that begins with a conversion gives its words with
    // every conversion left out.
    static std::string CauseOfFormat(std::string_view format);

    // The limiter of the process's servers.
    static LogLimiter& Shared();
    // The clock of the shared limiter (null: the steady clock); tests move it. It also forgets
    // every cause counted so far.
    static void SetSharedClock(double (*now)());

    static double SteadyNow();

private:
    // What the limiter keeps with a cause for its period.
    struct Cause {
        std::string first;  // the line written at the start of the period
        LogLevel level = LogLevel::Info;
        std::vector<std::size_t> written;  // hashes of the texts written in the period
        std::string counted;               // the text of the lines counted, while all are alike
        bool countedDiffer = false;        // the lines counted were not all alike
    };
    using Counter = RepeatCounter<Cause>;

    double Now() const;
    void FlushLocked(double now);
    void EmitCount(const Counter::Due& due);
    void Emit(LogLevel level, const std::string& line);

    Sink sink_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::function<void()> countListener_;
    Counter causes_{kPeriodSeconds, kMaxCauses};
};

// Formats a line and writes it through the shared limiter under its cause.
void LimitedLogLine(std::string_view cause, LogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The same for a line about a peer: `peer` (its address) is the line's subject, so that a count of
// such lines says from how many addresses they came.
void LimitedPeerLogLine(std::string_view cause, std::string_view peer, LogLevel level,
                        const char* format, ...) __attribute__((format(printf, 4, 5)));
// The cause of a line about a peer that gave the right secret before, beside `cause`'s: a budget
// of its own, so that a flood of strangers' lines of that kind never holds it back.
std::string KnownPeerCause(std::string_view cause);
// The same for a line whose arguments do not tell one kind from another (an address, a length):
// every line of the cause is a repeat of the others.
void RepeatableLogLine(std::string_view cause, LogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Formats a line no flood may hide and writes it at once under its cause (WriteAlways).
void AlwaysLogLine(std::string_view cause, LogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Writes a report of the runtime (Erro) through the shared limiter, under the cause "Erro " and
// the cause of its kind (CauseOfFormat); the programs hand it to SetErroSink.
void LimitedErroLine(const char* kind, const char* line);
