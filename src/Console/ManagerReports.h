#pragma once
// The console's reports to the manager: its version, in a version probe, and its status.

#include <cstdint>

class ManagerReports {
public:
    static constexpr const char* kVersion = "V3.00.14";

    // Reports go to the manager's XML-RPC port on 127.0.0.1; 0 sends nothing.
    static void Configure(std::uint16_t serverRpcPort);
    static void SendVersion();
    // (site id, running 0/1, pabxUp 0/1, minus the process id)
    static void SendStatus(std::uint16_t siteId, int running, int pabxUp, int minusPid);
    // Waits (bounded) until the reports asked for so far have been sent or given up.
    static void Finish();
};
