// OrvoConsole: the per-site server, started by the manager with the site's identity.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Aplicativos/Interfaces/Mail/MailClient.h"
#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"
#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "Console/ConsoleApp.h"
#include "Console/ManagerReports.h"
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

void ApplyToolLoginHold() {
    long ms = 0;
    if (!NumberSetting(kToolLoginHoldVariable, kMaxToolLoginHoldMs, ms)) return;
    const double first = static_cast<double>(ms) / 1000.0;
    ToolServer::SetLoginHoldOff(
        first, first * (ToolServer::kLoginMaxHoldSeconds / ToolServer::kLoginFirstHoldSeconds));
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
    if (!ConsoleApp::SelfTest()) return 2;
    ApplyToolLoginHold();
    ApplyRpcBindRetry();
    ApplyStartupWait();
    ApplyStartupSettle();
    ApplyAlarmMailPeriod();

    app.Start();
    const int code = platform::MainLoop::Run();
    app.Stop();
    return code;
}
