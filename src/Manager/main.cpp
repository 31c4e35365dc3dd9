// OrvoMultiSite: the multi-site manager. It keeps the configuration of groups and sites in its
// own directory, starts and supervises one console per site, and runs until it is asked to stop.

#include "Manager/ConsoleLauncher.h"
#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "Manager/ServiceModule.h"
#include "Manager/Web/WebPages.h"
#include "Manager/Web/WebServer.h"
#include "Platform/EnvironmentSetting.h"
#include "Platform/MainLoop.h"
#include "Platform/Process.h"
#include "XmlRpc/XmlRpcErrorLog.h"

namespace {

// The descriptors the manager asks for (the usual limit is 1,024).
constexpr std::size_t kDescriptorsWanted = 4096;

// Milliseconds of every fixed pause of the manager (after its servers start, at its stop, between
// the status poll's tries, between the consoles of a stop-all, the servers' stop); unset: each
// its own (200 ms to 1 s). The status poll still asks for as long. Tests that start and stop
// many managers shorten it.
constexpr const char* kPauseVariable = "ORVO_MANAGER_PAUSE_MS";
constexpr long kMaxPauseMs = 10000;
// Milliseconds a console being removed with its site has to end; unset: 10 s. Tests of a console
// that never stops shorten it.
constexpr const char* kConsoleEndVariable = "ORVO_CONSOLE_END_WAIT_MS";
constexpr long kMaxConsoleEndMs = 600000;
// Milliseconds a console has to answer the manager's state question (1 s) and its stop request
// (2 s); unset or 0: those. Tests of a console that takes calls and never answers shorten them.
constexpr const char* kConsoleCallVariable = "ORVO_CONSOLE_CALL_MS";
constexpr long kMaxConsoleCallMs = 600000;

void ApplyPauses() {
    long ms = 0;
    if (platform::EnvironmentSetting::Number("OrvoMultiSite", kConsoleEndVariable, kMaxConsoleEndMs,
                                             ms)) {
        ConsoleLauncher::SetConsoleEndWait(static_cast<unsigned>(ms));
    }
    if (platform::EnvironmentSetting::Number("OrvoMultiSite", kConsoleCallVariable,
                                             kMaxConsoleCallMs, ms) &&
        ms > 0) {
        ConsoleLauncher::SetCallTimes(static_cast<unsigned>(ms), static_cast<unsigned>(ms));
    }
    if (!platform::EnvironmentSetting::Number("OrvoMultiSite", kPauseVariable, kMaxPauseMs, ms)) {
        return;
    }
    const auto pause = static_cast<unsigned>(ms);
    MultiSiteManager::SetPauses(pause);
    RpcServer::SetStopPollMs(pause);
    WebServer::SetStopPollMs(pause);
}

// The web console's times, for tests that wait on them: milliseconds between the pages' own
// looks at the manager (the sites page's states, 5 s; the removal page's wait, 1 s), and within
// which a browser's connection must bring a whole request (5 s). Unset or 0: the defaults.
constexpr const char* kWebRefreshVariable = "ORVO_WEB_REFRESH_MS";
constexpr const char* kWebRequestVariable = "ORVO_WEB_REQUEST_MS";
constexpr long kMaxWebMs = 600000;

void ApplyWebTimes() {
    long ms = 0;
    if (platform::EnvironmentSetting::Number("OrvoMultiSite", kWebRefreshVariable, kMaxWebMs, ms) &&
        ms > 0) {
        WebPages::SetRefreshMs(static_cast<unsigned>(ms));
    }
    if (platform::EnvironmentSetting::Number("OrvoMultiSite", kWebRequestVariable, kMaxWebMs, ms) &&
        ms > 0) {
        WebServer::SetIdleSeconds(static_cast<double>(ms) / 1000.0);
    }
}

// The web console's budget of wrong passwords a minute from every address together (past it,
// only addresses that logged in within the last day are checked). Unset: WebServer's default;
// 0: no budget.
constexpr const char* kWebLoginBudgetVariable = "ORVO_WEB_LOGIN_BUDGET";
constexpr long kMaxWebLoginBudget = 100000;

void ApplyWebLoginBudget() {
    long budget = 0;
    if (platform::EnvironmentSetting::Number("OrvoMultiSite", kWebLoginBudgetVariable,
                                             kMaxWebLoginBudget, budget)) {
        WebServer::SetLoginBudget(static_cast<std::size_t>(budget));
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::MainLoop::BlockSignals();
    // Every probe of a site that is not running yet meets a refused connection.
    XmlRpcErrorLog::Install({XmlRpcErrorLog::kConnectFailed, XmlRpcErrorLog::kBindFailed});
    ApplyPauses();
    ApplyWebTimes();
    ApplyWebLoginBudget();
    // The web console's places (512) and the XML-RPC server's (256) each may hold a descriptor,
    // beside the probes of the sites, the launches and the files.
    platform::Process::RaiseDescriptorLimit(kDescriptorsWanted);
    ServiceModule module;
    return module.WinMain(argc, argv);
}
