#pragma once
// Starts, stops and asks the manager's consoles. The manager never holds on to a console process:
// it knows a console only by its XML-RPC port on 127.0.0.1, learns whether it runs by asking it
// (GetOrvoStatus) and stops it by asking it to (StopOrvo).
//
// Threads: the operations may be called from any thread; a start, a stop, a status poll and a
// start-all or stop-all run on workers of the manager (WorkerThreads) and return at once. Every
// worker works on its own copy of the site and records what it learns in the site table; none holds
// the table's lock across a call to a console or a process creation.
//
// One console per site: a site has one start at a time, held until the console it launched has
// answered or ended, and a start waits while the site is being stopped (SiteTable's marks), so that
// it never finds a stopping console and takes it for running, nor launches a second one beside a
// console that has not yet opened its port. The last word asked of a site wins: a stop asked
// during its start stops the console once it answers.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "Manager/InstanceRecord.h"
#include "Util/BString.h"

class SiteTable;
class StoppingFlag;
class WorkerThreads;

class ConsoleLauncher {
public:
    static constexpr const char* kConsoleProgram = "OrvoConsole";
    // The manager's times, kept together. Its start pauses after its servers start, before the
    // sites do; its stop pauses between the stopping flag and the servers' stop.
    static constexpr unsigned kStartPauseMs = 500;
    static constexpr unsigned kStopPauseMs = 1000;
    // Console calls: the state question and the stop request, each given this long for its answer
    // unless SetCallTimes changes both once, before a manager starts (tests of a console that
    // takes calls and never answers shorten them; the program from ORVO_CONSOLE_CALL_MS).
    static constexpr double kStatusTimeoutSeconds = 1.0;
    static constexpr double kStopTimeoutSeconds = 2.0;
    static void SetCallTimes(unsigned statusMs, unsigned stopMs) {
        statusTimeoutMs_.store(statusMs);
        stopTimeoutMs_.store(stopMs);
    }
    // Back to kStatusTimeoutSeconds and kStopTimeoutSeconds.
    static void ResetCallTimes() {
        SetCallTimes(static_cast<unsigned>(kStatusTimeoutSeconds * 1000),
                     static_cast<unsigned>(kStopTimeoutSeconds * 1000));
    }
    // A status poll asks up to kPollTries times, kPollPauseMs apart; after a launch it asks every
    // kPollPauseMs until the console answers or its process ends, then the tries left.
    static constexpr int kPollTries = 4;
    static constexpr unsigned kPollPauseMs = 1000;
    static constexpr unsigned kStopAllPauseMs = 200;
    // Removing a site whose console runs: the console is asked to stop and has this long to end
    // (unless SetConsoleEndWait changes it once, before a manager starts), looked at every
    // kConsoleEndPollMs.
    static constexpr unsigned kConsoleEndWaitMs = 10000;
    static constexpr unsigned kConsoleEndPollMs = 250;
    static void SetConsoleEndWait(unsigned ms) { consoleEndWaitMs_.store(ms); }
    static unsigned ConsoleEndWaitMs() { return consoleEndWaitMs_.load(); }
    // The supervisor (ConsoleSupervisor) wakes every kSupervisorTurns x kSupervisorPauseMs and asks
    // a running console whose last report is older than kStaleSeconds.
    static constexpr int kSupervisorTurns = 5;
    static constexpr unsigned kSupervisorPauseMs = 1000;
    static constexpr std::time_t kStaleSeconds = 30;
    // The fixed pauses (start, stop, between the status poll's tries, between the consoles of a
    // stop-all) are the k* values above unless SetPauses changes them once, before a manager
    // starts: each becomes `pauseMs`, and the status poll asks as many times as keeps it going
    // for `pollSpanMs`. Tests shorten them (the program from ORVO_MANAGER_PAUSE_MS).
    static constexpr unsigned kPollSpanMs = (kPollTries - 1) * kPollPauseMs;
    static void SetPauses(unsigned pauseMs, unsigned pollSpanMs = kPollSpanMs);
    // Back to the k* values.
    static void ResetPauses();
    static unsigned StartPauseMs() { return startPauseMs_.load(); }
    static unsigned StopPauseMs() { return stopPauseMs_.load(); }

    // The sites, the workers and the stopping flag belong to the manager and outlive this.
    ConsoleLauncher(SiteTable& sites, WorkerThreads& workers, const StoppingFlag& stopping);
    ConsoleLauncher(const ConsoleLauncher&) = delete;
    ConsoleLauncher& operator=(const ConsoleLauncher&) = delete;

    // The console's program: base directory + "OrvoConsole".
    BString GetConsoleProgram() const;

    // Runs the console for an instance (normal mode: only when nothing answers on its port, then a
    // status poll follows), or once to report its version (version mode).
    void LaunchOrvoConsole(const InstanceRecord& record, bool versionMode);
    // Asks the console on the port for its state: the state (the process id in `processId`), 0 when
    // nobody took the request or the answer was malformed, -1 when the request went out and no
    // complete answer came.
    int VerifyOrvoStatus(std::uint16_t port, std::int32_t& processId);

    // A start that the caller marked (SiteTable::BeginStart), on a worker: it waits while the
    // site is being stopped, then launches the console unless one answers on the site's port or
    // the site was asked to stop meanwhile. The mark holds until the console launched has
    // answered or its process has ended, however long it takes. False (and the mark ended) when
    // no worker could be started.
    bool StartMarked(std::uint16_t id, std::uint64_t mark);
    // Ends a start the caller marked (`mark` from SiteTable::BeginStart); a stop asked during it
    // is carried out then, on a worker.
    void FinishStart(std::uint16_t id, std::uint64_t mark);
    // A stop that the caller marked (SiteTable::BeginStop): asks the site's console to stop and
    // waits for its answer. When it answered, a worker waits for its end, records the site OFF
    // and ends the mark; otherwise the mark ends at once and, when `tellSilence`, a line says
    // that no console answered. True when the console answered.
    bool StopMarked(const InstanceRecord& record, bool tellSilence = true);
    // group -1: every instance. A request while the previous one of its kind runs is refused
    // (false, with a line). A stop-all marks its sites as being stopped before it answers, so
    // that a start asked right after waits for their consoles' end; a site being started is
    // stopped once its console answers, and a start-all under way starts none of its sites.
    bool StartAllOrvos(int group);
    bool StopAllOrvos(int group);
    // Waits up to ConsoleEndWaitMs() while the site is being started; true once it is not.
    bool AwaitStart(std::uint16_t id);
    // Asks the console on the record's port to stop when one answers there, and waits up to
    // ConsoleEndWaitMs() for its end; true when no console runs there (any more).
    bool StopConsoleAndWait(const InstanceRecord& record);
    // A status poll of the site's console on a worker.
    void StartStatusPollThread(std::uint16_t id, std::uint16_t port);

private:
    // LaunchOrvoConsole's work on the site as it is: true when a console was started (normal
    // mode: nothing answered on its port), its process id in `processId`.
    bool LaunchConsole(const InstanceRecord& record, bool versionMode, int* processId);
    // A marked start's work on the calling thread; the mark ends with it (or with the watch of
    // the console it launched).
    void RunStart(std::uint16_t id, std::uint64_t mark);
    // The stop asked during a start, once that start is over (the site marked as being stopped).
    void StopAfterStart(const InstanceRecord& stop);
    // StopAfterStart on a worker; the stop's mark ends when no worker could be started.
    void StopAfterStartOnWorker(const InstanceRecord& stop);
    // Waits while the site is being stopped: true once it is not, false (logged) when the stop
    // outlasted the wait for it or the manager stops.
    bool AwaitStop(std::uint16_t id);
    // Waits up to ConsoleEndWaitMs() for the console on the record's port to end (its port closed
    // and its process, `processId` or the one it names, gone); true once it has.
    bool WaitForEnd(const InstanceRecord& record, std::int32_t processId);
    // VerifyOrvoStatus without its debug line.
    int AskStatus(std::uint16_t port, std::int32_t& processId);
    // Thread bodies.
    // The console just launched as `processId`: asked every pause until it answers (true, its
    // state and process in `state` and `reported`) or its process has ended (false, recorded OFF
    // with a line), or the manager stops; then the start ends and the state is recorded.
    void WatchLaunch(const InstanceRecord& record, int processId, std::uint64_t mark);
    bool AwaitAnswer(const InstanceRecord& record, int processId, int& state,
                     std::int32_t& reported);
    // Asks the console `tries` times, a pause apart, and records each state that changed.
    void StatusPollThread(std::uint16_t id, std::uint16_t port, int tries);
    // True when the console answered the stop request.
    bool StopOrvoThread(const InstanceRecord& record);
    void StartAllOrvosThread(int group, std::uint64_t word);
    void StopAllOrvosThread(const std::vector<InstanceRecord>& marked);

    SiteTable& sites_;
    WorkerThreads& workers_;
    const StoppingFlag& stopping_;
    // Single-flight flags of start-all and stop-all.
    std::atomic<bool> startAllRunning_{false};
    std::atomic<bool> stopAllRunning_{false};

    // The pauses as SetPauses left them.
    static inline std::atomic<unsigned> startPauseMs_{kStartPauseMs};
    static inline std::atomic<unsigned> stopPauseMs_{kStopPauseMs};
    static inline std::atomic<unsigned> pollPauseMs_{kPollPauseMs};
    static inline std::atomic<int> pollTries_{kPollTries};
    static inline std::atomic<unsigned> stopAllPauseMs_{kStopAllPauseMs};
    static inline std::atomic<unsigned> consoleEndWaitMs_{kConsoleEndWaitMs};
    // The console calls' times as SetCallTimes left them.
    static inline std::atomic<unsigned> statusTimeoutMs_{
        static_cast<unsigned>(kStatusTimeoutSeconds * 1000)};
    static inline std::atomic<unsigned> stopTimeoutMs_{
        static_cast<unsigned>(kStopTimeoutSeconds * 1000)};
    static double StatusTimeoutSeconds() { return statusTimeoutMs_.load() / 1000.0; }
    static double StopTimeoutSeconds() { return stopTimeoutMs_.load() / 1000.0; }
};
