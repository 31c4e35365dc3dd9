#include "Console/ManagerReports.h"

#include <atomic>

#include "RTOS/DebugPrint.h"

namespace {
std::atomic<std::uint16_t> g_port{0};
}

void ManagerReports::Configure(std::uint16_t serverRpcPort) {
    g_port.store(serverRpcPort);
}

void ManagerReports::SendVersion() {
    if (g_port.load() == 0) return;
    TracerPrintf("SetOrvoConsoleVersion(%s)", kVersion);
}

void ManagerReports::SendStatus(std::uint16_t siteId, int running, int pabxUp, int minusPid) {
    if (g_port.load() == 0) return;
    TracerPrintf("SetOrvoStatus(%u, %d, %d, %d)", siteId, running, pabxUp, minusPid);
}

void ManagerReports::Finish() {}
