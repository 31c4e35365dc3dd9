// OrvoConsole: the per-site server, started by the manager with the site's identity.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Aplicativos/Interfaces/Csta/CstaServer.h"
#include "Aplicativos/Interfaces/Mail/MailClient.h"
#include "Aplicativos/Interfaces/Mail/PopServer.h"
#include "Aplicativos/Interfaces/Snmp/SnmpProcess.h"
#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"
#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "Console/ConsoleApp.h"
#include "Console/ManagerReports.h"
#include "Console/Orvo.h"
#include "Drivers/Io/Eth/ListenRetry.h"
#include "Drivers/Io/EthServer.h"
#include "Drivers/Io/Hdlc/HdlcFramer.h"
#include "Drivers/Io/LinkChangeLog.h"
#include "Drivers/Io/PonteServer.h"
#include "Drivers/Io/Uart/Uart.h"
#include "MiddleWare/Startup.h"
#include "Platform/DebugOutput.h"
#include "Platform/EnvironmentSetting.h"
#include "Platform/MainLoop.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "RTOS/Erro.h"
#include "Util/LogLimiter.h"
#include "XmlRpc/XmlRpcErrorLog.h"

namespace {

// The exit status of a command line with a switch the console does not know.
constexpr int kUsageExit = 2;

using Ms = std::uint32_t;

// The console's times that tests and slow machines may set, each from an environment variable
// holding a whole number from 0 to `max` (see EnvironmentSetting::Number); an unset variable
// keeps the console's own time.
struct TimeSetting {
    const char* variable;
    long max;
    void (*apply)(long value);
};

// The CSTA server polls the link no faster than the timers' 100 ms tick.
constexpr long kMinCstaPollMs = 100;
// So is a CSTA service's operation timer.
constexpr long kMinCstaOperationMs = 100;
// An SNMP request's wait for its blocks is a timer of the same tick.
constexpr long kMinSnmpReadTimeoutMs = 100;

constexpr TimeSetting kTimeSettings[] = {
    // The pause in ms between the starts of the self-test's threads; unset: 10 ms. Tests that
    // start many consoles shorten it.
    {"ORVO_SELFTEST_GAP_MS", 1000, [](long ms) { ConsoleApp::SetSelfTestGapMs(Ms(ms)); }},
    // Milliseconds of the first hold after a refused tool login (the holds double up to 30 times
    // that); unset: 1 s. Tests that try many logins in a row shorten it.
    {"ORVO_TOOL_LOGIN_HOLD_MS", 60000,
     [](long ms) {
         const double first = static_cast<double>(ms) / 1000.0;
         ToolServer::SetLoginHoldOff(first, first * (ToolServer::kLoginMaxHoldSeconds /
                                                     ToolServer::kLoginFirstHoldSeconds));
     }},
    // Milliseconds a tool connection may wait for its login before it is closed; unset: 10 s.
    // Tests of a connection that never logs in shorten it.
    {"ORVO_TOOL_LOGIN_TIMEOUT_MS", 600000, [](long ms) { ToolServer::SetLoginTimeout(Ms(ms)); }},
    // Milliseconds between the tries of a server whose port could not be opened (the TCP and UDP
    // servers); unset: 2 s. Tests of ports held at the start shorten it.
    {"ORVO_LISTEN_RETRY_MS", 600000, [](long ms) { ListenRetry::SetRetryMs(Ms(ms)); }},
    // Milliseconds a taken XML-RPC port is tried again at the start; unset: 30 s. Tests of a port
    // that stays taken shorten it.
    {"ORVO_RPC_BIND_RETRY_MS", 600000, [](long ms) { XmlRpcApp::SetBindRetryForMs(Ms(ms)); }},
    // The least time in ms the start-up sequence waits for an application before it gives up on
    // it and leaves it out; unset: each application's own (0.5 to 2 s). A slow machine, or a test
    // that must see every application start, lengthens it.
    {"ORVO_STARTUP_WAIT_MS", 600000, [](long ms) { Startup::SetLeastGiveUpWaitMs(Ms(ms)); }},
    // The pause in ms before the start-up sequence begins once everything is built; unset: 1 s.
    // Tests that start many consoles shorten it.
    {"ORVO_STARTUP_SETTLE_MS", 60000, [](long ms) { Startup::SetSettleMs(Ms(ms)); }},
    // The pause in ms after each step of the kernel's teardown; unset: 200 ms. Tests that stop
    // many consoles shorten it.
    {"ORVO_TEARDOWN_PAUSE_MS", 60000, [](long ms) { Orvo::SetTeardownPauseMs(Ms(ms)); }},
    // Milliseconds between the CSTA server's polls of the link state once the exchange link is up
    // (the first one too); unset: 2 s. Tests that bring many links up shorten it.
    {"ORVO_CSTA_POLL_MS", 60000,
     [](long ms) { CstaServer::SetPollMs(Ms(std::max(ms, kMinCstaPollMs))); }},
    // Milliseconds a CSTA client's service waits for the exchange before it answers (3, 1);
    // unset: 8 s. Tests of an exchange that reports a call late shorten it.
    {"ORVO_CSTA_OPERATION_TIMEOUT_MS", 600000,
     [](long ms) { CstaServer::SetOperationTimeoutMs(Ms(std::max(ms, kMinCstaOperationMs))); }},
    // Milliseconds from the end of a TCP link's client to the making of the next one (also at the
    // start); unset: 1 s. Tests that bring many links up shorten it.
    {"ORVO_LINK_RECREATE_MS", 60000, [](long ms) { EthServer::SetRecreateDelayMs(Ms(ms)); }},
    // Milliseconds a report to the manager waits for its answer; unset or 0: 1 s. Tests of a
    // manager that never answers shorten it.
    {"ORVO_MANAGER_CALL_MS", 60000, [](long ms) { ManagerReports::SetCallTimeoutMs(Ms(ms)); }},
    // Milliseconds between the console's status reports to the manager; unset or 0: 20 s. Tests of
    // the repeated report shorten it.
    {"ORVO_STATUS_REPORT_MS", 600000, [](long ms) { XmlRpcApp::SetLinkReportMs(Ms(ms)); }},
    // The longest pause in ms of an exchange link's client (before its first start, between its
    // login attempts, before a new client); unset or 0: each link's own (the plain TCP link's
    // client starts 3 s after the bridge, the serial link's 1 s). Tests that bring those links
    // up shorten it.
    {"ORVO_LINK_CLIENT_PAUSE_MS", 600000,
     [](long ms) { PonteServer::SetLongestClientPauseMs(Ms(ms)); }},
    // How many times faster the serial link's timers run (its resend, its silence check, the
    // pause before its port is opened again); unset: 1, the real times. Tests of a serial line
    // nobody answers shorten its resets with it.
    {"ORVO_LINK_TIME_DIVISOR", 100,
     [](long divisor) {
         const auto d = static_cast<std::uint32_t>(divisor > 0 ? divisor : 1);
         HdlcFramer::SetTimeDivisor(d);
         Uart::SetReopenPauseMs(Uart::kReopenPauseMs / d);
     }},
    // Milliseconds of the window in which the exchange link's stops are counted for the log (a
    // link that stops 3 times in it is said to flap, and its changes are counted a window at a
    // time); unset: 10 s. Tests of a flapping link shorten it.
    {"ORVO_LINK_LOG_WINDOW_MS", 600000,
     [](long ms) {
         if (ms > 0) LinkChangeLog::Shared().SetWindow(static_cast<double>(ms) / 1000.0);
     }},
    // Milliseconds an SNMP request waits for the blocks it reads before it answers genErr; unset:
    // 3 s. Tests of a block whose application never answers shorten it.
    {"ORVO_SNMP_READ_TIMEOUT_MS", 60000,
     [](long ms) { SnmpProcess::SetTimeoutMs(Ms(std::max(ms, kMinSnmpReadTimeoutMs))); }},
    // Seconds in which one error is mailed at most once (its repeats are counted and mailed
    // together when the period ends); unset: 600. 0 mails every error.
    {"ORVO_ALARM_MAIL_PERIOD_S", 86400,
     [](long seconds) { MailClient::SetAlarmPeriod(static_cast<double>(seconds)); }},
    // The shortest period in ms of the mailbox's polls (a stored period below it is taken as it);
    // unset: 1 s. Tests that wait for a mailed command shorten it.
    {"ORVO_MAIL_MIN_POLL_MS", 60000,
     [](long ms) { PopServer::SetMinPollMs(static_cast<std::uint32_t>(std::max(ms, 10L))); }},
};

void ApplyTimeSettings() {
    for (const TimeSetting& setting : kTimeSettings) {
        long value = 0;
        if (platform::EnvironmentSetting::Number("OrvoConsole", setting.variable, setting.max,
                                                 value))
            setting.apply(value);
    }
}

}  // namespace

// The console's descriptors: seven login fronts of 1,024 places, and room for the rest.
constexpr std::size_t kDescriptorsWanted = 16384;

int main(int argc, char** argv) {
    platform::MainLoop::BlockSignals();
    // A port in use at the start is tried again, and said once, by the control application; a
    // manager that is not there is said once by the reports.
    XmlRpcErrorLog::Install({XmlRpcErrorLog::kBindFailed, XmlRpcErrorLog::kConnectFailed});
    // A runtime report that every request of a client makes (a string cut) is counted.
    SetErroSink(&LimitedErroLine);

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
    // The version probe's report takes its time from them too.
    ApplyTimeSettings();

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

    // Each of the CSTA and tool servers' login fronts may hold a descriptor for every one of its
    // places (1,024 by default), beside the clients, the links and the files.
    platform::Process::RaiseDescriptorLimit(kDescriptorsWanted);
    app.Start();
    const int code = platform::MainLoop::Run();
    app.Stop();
    return code;
}
