#pragma once
// The supervisor: a thread that, every ConsoleLauncher::kSupervisorTurns x kSupervisorPauseMs until
// the manager stops, asks each running console whose last report is older than
// ConsoleLauncher::kStaleSeconds for its state, and records what it answers (a console that does
// not answer is OFF; it is not restarted). A console that reports by itself (SetOrvoStatus, every
// 20 s) is never asked, and neither is a site recorded OFF.
//
// Threads: its thread runs on the manager's workers and works on a copy of the status table.
// SetTimes may be called from any thread.

#include <atomic>
#include <ctime>

#include "Manager/ConsoleLauncher.h"

class SiteTable;
class StoppingFlag;
class WorkerThreads;

class ConsoleSupervisor {
public:
    // The parts belong to the manager and outlive this.
    ConsoleSupervisor(SiteTable& sites, ConsoleLauncher& launcher, WorkerThreads& workers,
                      const StoppingFlag& stopping);
    ConsoleSupervisor(const ConsoleSupervisor&) = delete;
    ConsoleSupervisor& operator=(const ConsoleSupervisor&) = delete;

    // Starts the thread, which ends when the stopping flag is set; false when no thread could be
    // started.
    bool Start();
    // The pace: it looks every kSupervisorTurns x pauseMs and asks a running console whose last
    // report is more than staleSeconds old. Read at each look.
    void SetTimes(unsigned pauseMs, std::time_t staleSeconds);

private:
    void SupervisorThread();

    SiteTable& sites_;
    ConsoleLauncher& launcher_;
    WorkerThreads& workers_;
    const StoppingFlag& stopping_;
    std::atomic<unsigned> pauseMs_;
    std::atomic<std::time_t> staleSeconds_;
};
