/*
 * Runs the supervisor's loop on one of the manager's workers: each look sleeps, copies the status
 * table, and asks every console that is not recorded OFF and has not reported for longer than the
 * stale time. Each answer goes back into the site table. Any non-positive answer (0 or -1) is
 * recorded as OFF with process 0. Both times are read again at each look, so SetTimes takes effect
 * from the next one.
 */
#include "Manager/ConsoleSupervisor.h"

#include <cstdint>

#include "Manager/ConsoleLauncher.h"
#include "Manager/SiteTable.h"
#include "Manager/StatusRecord.h"
#include "Manager/StoppingFlag.h"
#include "Manager/WorkerThreads.h"
#include "Platform/Thread.h"

ConsoleSupervisor::ConsoleSupervisor(SiteTable& sites, ConsoleLauncher& launcher,
                                     WorkerThreads& workers, const StoppingFlag& stopping)
    : sites_(sites),
      launcher_(launcher),
      workers_(workers),
      stopping_(stopping),
      pauseMs_(ConsoleLauncher::kSupervisorPauseMs),
      staleSeconds_(ConsoleLauncher::kStaleSeconds) {}

bool ConsoleSupervisor::Start() {
    // The thread body captures this, so the supervisor must outlive the worker, which ends when
    // the stopping flag is set.
    return workers_.Start([this] { SupervisorThread(); });
}

void ConsoleSupervisor::SetTimes(unsigned pauseMs, std::time_t staleSeconds) {
    pauseMs_.store(pauseMs);
    staleSeconds_.store(staleSeconds);
}

void ConsoleSupervisor::SupervisorThread() {
    platform::Thread::SetCurrentName("Supervisor");
    while (!stopping_.IsSet()) {
        // One sleep for the whole look period; a stop ends it at once.
        stopping_.PauseUnlessSet(ConsoleLauncher::kSupervisorTurns * pauseMs_.load());
        // The pause may end early because the flag was set; checking here avoids one more round of
        // console calls during shutdown.
        if (stopping_.IsSet()) break;
        StatusTable statuses;
        sites_.GetStatusTable(statuses);
        const std::time_t now = std::time(nullptr);
        const std::time_t stale = staleSeconds_.load();
        for (const auto& [id, record] : statuses) {
            if (stopping_.IsSet()) break;
            // With a stale time of 30 s and now at 1000, a lastUpdate of 975 is 25 s old and is
            // skipped, while 960 is 40 s old and gets asked.
            if (record.state == INSTANCE_STATE_OFF || now - record.lastUpdate <= stale) {
                continue;
            }
            std::int32_t processId = 0;
            const int state = launcher_.VerifyOrvoStatus(record.rpcPort, processId);
            if (state <= 0) {
                sites_.UpdateStatus(id, INSTANCE_STATE_OFF, 0);
            } else {
                sites_.UpdateStatus(id, static_cast<std::uint16_t>(state), processId);
            }
        }
    }
}
