#pragma once
// The console's reports to the manager: its version, in a version probe, and its status.
//
// Fire and forget: a report is queued and the caller goes on at once. One reporter thread sends
// the queued reports in order, each as one XML-RPC call to 127.0.0.1 and the manager's port with
// a time-out of 1.0 s (SetCallTimeoutMs); a failed or late call is dropped (the transport logs
// why). Nothing is queued while the port is 0.
//
// The status is also sent again on a period (RepeatStatus): the reporter thread times it itself,
// so an idle console wakes once a period for it, not once per thread a message would cross.

#include <cstddef>
#include <cstdint>
#include <string>

class ManagerReports {
public:
    static constexpr const char* kVersion = "V3.00.14";
    static constexpr const char* kManagerHost = "127.0.0.1";
    static constexpr double kCallTimeoutSeconds = 1.0;
    // The calls' time-out in ms instead of kCallTimeoutSeconds, set before the first report
    // (tests of a manager that never answers shorten it; 0 keeps kCallTimeoutSeconds).
    static void SetCallTimeoutMs(std::uint32_t ms);
    static double CallTimeoutSeconds();
    // Reports waiting beyond this many: the oldest waiting one is dropped.
    static constexpr std::size_t kMaxQueued = 16;

    // Reports go to the manager's XML-RPC port on 127.0.0.1; 0 sends nothing.
    static void Configure(std::uint16_t serverRpcPort);
    // SetOrvoConsoleVersion(kVersion)
    static void SendVersion();
    // SetOrvoStatus(site id, running 0/1, pabxUp 0/1, minus the process id[, reason]): the
    // reason, when not empty, says why a console stops on its own.
    static void SendStatus(std::uint16_t siteId, int running, int pabxUp, int minusPid,
                           const std::string& reason = std::string());
    // From now on the last status report is sent again every periodMs while no newer one is
    // made (each status report starts the period anew); 0 ends the repeats. Finish ends them too.
    static void RepeatStatus(std::uint32_t periodMs);
    // The console is stopping: its reports are still sent, but a manager that does not answer
    // them is no longer said.
    static void Stopping();
    // Sends what is queued and stops the reporter thread; when more than one report waits, only
    // the last is sent (the manager keeps only the latest state anyway). Bounded by the call
    // time-out. A report queued afterwards starts the thread again.
    static void Finish();
};
