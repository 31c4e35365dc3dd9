// OrvoConsole: the per-site server, started by the manager with the site's identity.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Aplicativos/Interfaces/Csta/CstaServer.h"
#include "Aplicativos/Interfaces/Mail/MailClient.h"
#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"
#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"
#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "Console/ConsoleApp.h"
#include "Console/ManagerReports.h"
#include "Console/Orvo.h"
#include "Drivers/Io/Eth/ListenRetry.h"
#include "Drivers/Io/EthServer.h"
#include "MiddleWare/Startup.h"
#include "Platform/DebugOutput.h"
#include "Platform/EnvironmentSetting.h"
#include "Platform/MainLoop.h"
#include "Platform/MessageBox.h"
#include "XmlRpc/XmlRpcErrorLog.h"

namespace {

// The exit status of a command line with a switch the console does not know.
constexpr int kUsageExit = 2;

// A number from 0 to `max` in the environment variable (see EnvironmentSetting::Number).
bool NumberSetting(const char* variable, long max, long& value) {
    return platform::EnvironmentSetting::Number("OrvoConsole", variable, max, value);
}

// Milliseconds of the first hold after a refused tool login (the holds double up to 30 times
// that); unset: 1 s. Tests that try many logins in a row shorten it.
constexpr const char* kToolLoginHoldVariable = "ORVO_TOOL_LOGIN_HOLD_MS";
constexpr long kMaxToolLoginHoldMs = 60000;
// Milliseconds a tool connection may wait for its login before it is closed; unset: 10 s. Tests
// of a connection that never logs in shorten it.
constexpr const char* kToolLoginTimeoutVariable = "ORVO_TOOL_LOGIN_TIMEOUT_MS";
constexpr long kMaxToolLoginTimeoutMs = 600000;
// Milliseconds between the tries of a server whose port could not be opened (the TCP and UDP
// servers); unset: 2 s. Tests of ports held at the start shorten it.
constexpr const char* kListenRetryVariable = "ORVO_LISTEN_RETRY_MS";
constexpr long kMaxListenRetryMs = 600000;
// Milliseconds a taken XML-RPC port is tried again at the start; unset: 30 s. Tests of a port
// that stays taken shorten it.
constexpr const char* kRpcBindRetryVariable = "ORVO_RPC_BIND_RETRY_MS";
constexpr long kMaxRpcBindRetryMs = 600000;
// The least time in ms the start-up sequence waits for an application before it gives up on it
// and leaves it out; unset: each application's own (0.5 to 2 s). A slow machine, or a test that
// must see every application start, lengthens it.
constexpr const char* kStartupWaitVariable = "ORVO_STARTUP_WAIT_MS";
constexpr long kMaxStartupWaitMs = 600000;
// The pause in ms before the start-up sequence begins once everything is built; unset: 1 s.
// Tests that start many consoles shorten it.
constexpr const char* kStartupSettleVariable = "ORVO_STARTUP_SETTLE_MS";
constexpr long kMaxStartupSettleMs = 60000;

// The pause in ms after each step of the kernel's teardown; unset: 200 ms. Tests that stop many
// consoles shorten it.
constexpr const char* kTeardownPauseVariable = "ORVO_TEARDOWN_PAUSE_MS";
constexpr long kMaxTeardownPauseMs = 60000;

// Milliseconds between the CSTA server's polls of the link state once the exchange link is up
// (the first one too); unset: 2 s. Tests that bring many links up shorten it. Less than the
// timers' 100 ms tick is taken as one tick.
constexpr const char* kCstaPollVariable = "ORVO_CSTA_POLL_MS";
constexpr long kMinCstaPollMs = 100;
constexpr long kMaxCstaPollMs = 60000;

// The pause in ms between the starts of the self-test's threads; unset: 10 ms. Tests that start
// many consoles shorten it.
constexpr const char* kSelfTestGapVariable = "ORVO_SELFTEST_GAP_MS";
constexpr long kMaxSelfTestGapMs = 1000;

void ApplySelfTestGap() {
    long ms = 0;
    if (!NumberSetting(kSelfTestGapVariable, kMaxSelfTestGapMs, ms)) return;
    ConsoleApp::SetSelfTestGapMs(static_cast<std::uint32_t>(ms));
}

// Milliseconds from the end of a TCP link's client to the making of the next one (also at the
// start); unset: 1 s. Tests that bring many links up shorten it.
constexpr const char* kLinkRecreateVariable = "ORVO_LINK_RECREATE_MS";
constexpr long kMaxLinkRecreateMs = 60000;

void ApplyLinkRecreate() {
    long ms = 0;
    if (!NumberSetting(kLinkRecreateVariable, kMaxLinkRecreateMs, ms)) return;
    EthServer::SetRecreateDelayMs(static_cast<std::uint32_t>(ms));
}

void ApplyToolLoginHold() {
    long ms = 0;
    if (!NumberSetting(kToolLoginHoldVariable, kMaxToolLoginHoldMs, ms)) return;
    const double first = static_cast<double>(ms) / 1000.0;
    ToolServer::SetLoginHoldOff(
        first, first * (ToolServer::kLoginMaxHoldSeconds / ToolServer::kLoginFirstHoldSeconds));
}

void ApplyToolLoginTimeout() {
    long ms = 0;
    if (!NumberSetting(kToolLoginTimeoutVariable, kMaxToolLoginTimeoutMs, ms)) return;
    ToolClient::SetLoginTimeout(static_cast<std::uint32_t>(ms));
}

void ApplyListenRetry() {
    long ms = 0;
    if (!NumberSetting(kListenRetryVariable, kMaxListenRetryMs, ms)) return;
    ListenRetry::SetRetryMs(static_cast<std::uint32_t>(ms));
}

void ApplyRpcBindRetry() {
    long ms = 0;
    if (!NumberSetting(kRpcBindRetryVariable, kMaxRpcBindRetryMs, ms)) return;
    XmlRpcApp::SetBindRetryForMs(static_cast<std::uint32_t>(ms));
}

void ApplyStartupWait() {
    long ms = 0;
    if (!NumberSetting(kStartupWaitVariable, kMaxStartupWaitMs, ms)) return;
    Startup::SetLeastGiveUpWaitMs(static_cast<std::uint32_t>(ms));
}

void ApplyStartupSettle() {
    long ms = 0;
    if (!NumberSetting(kStartupSettleVariable, kMaxStartupSettleMs, ms)) return;
    Startup::SetSettleMs(static_cast<std::uint32_t>(ms));
}

void ApplyTeardownPause() {
    long ms = 0;
    if (!NumberSetting(kTeardownPauseVariable, kMaxTeardownPauseMs, ms)) return;
    Orvo::SetTeardownPauseMs(static_cast<std::uint32_t>(ms));
}

void ApplyCstaPoll() {
    long ms = 0;
    if (!NumberSetting(kCstaPollVariable, kMaxCstaPollMs, ms)) return;
    CstaServer::SetPollMs(static_cast<std::uint32_t>(std::max(ms, kMinCstaPollMs)));
}

// Seconds in which one error is mailed at most once (its repeats are counted and mailed together
// when the period ends); unset: 600. 0 mails every error.
constexpr const char* kAlarmMailPeriodVariable = "ORVO_ALARM_MAIL_PERIOD_S";
constexpr long kMaxAlarmMailPeriodSeconds = 86400;

void ApplyAlarmMailPeriod() {
    long seconds = 0;
    if (NumberSetting(kAlarmMailPeriodVariable, kMaxAlarmMailPeriodSeconds, seconds))
        MailClient::SetAlarmPeriod(static_cast<double>(seconds));
}

}  // namespace

int main(int argc, char** argv) {
    platform::MainLoop::BlockSignals();
    // A port in use at the start is tried again, and said once, by the control application; a
    // manager that is not there is said once by the reports.
    XmlRpcErrorLog::Install({XmlRpcErrorLog::kBindFailed, XmlRpcErrorLog::kConnectFailed});

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }

    ConsoleApp app;
    app.ParseCommandLine(commandLine);
    if (app.HelpAsked()) {
        std::fputs(ConsoleApp::Usage(), stdout);
        return 0;
    }
    if (!app.UnknownSwitches().empty()) {
        std::fprintf(stderr, "OrvoConsole: opção desconhecida %s\n\n",
                     app.UnknownSwitches().front().c_str());
        std::fputs(ConsoleApp::Usage(), stderr);
        return kUsageExit;
    }
    // Every log line of a site's console names the site.
    if (app.Id() != 0) platform::DebugOutput::SetSite(app.Name(), app.Id());
    ManagerReports::Configure(app.ServerRpcPort());

    if (app.IsVersionProbe()) {
        ManagerReports::SendVersion();
        ManagerReports::Finish();
        return 0;
    }
    if (app.Id() == 0) {
        platform::MessageBox::Show("O Orvo Console não pode ser instanciado isoladamente");
        return 1;
    }
    ApplySelfTestGap();
    if (!ConsoleApp::SelfTest()) return 2;
    ApplyToolLoginHold();
    ApplyToolLoginTimeout();
    ApplyListenRetry();
    ApplyRpcBindRetry();
    ApplyStartupWait();
    ApplyStartupSettle();
    ApplyTeardownPause();
    ApplyCstaPoll();
    ApplyLinkRecreate();
    ApplyAlarmMailPeriod();

    app.Start();
    const int code = platform::MainLoop::Run();
    app.Stop();
    return code;
}
