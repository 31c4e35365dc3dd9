// OrvoConsole: the per-site server, started by the manager with the site's identity.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"
#include "Console/ConsoleApp.h"
#include "Console/ManagerReports.h"
#include "Platform/DebugOutput.h"
#include "Platform/MainLoop.h"
#include "Platform/MessageBox.h"
#include "XmlRpc/XmlRpcErrorLog.h"

namespace {

// The exit status of a command line with a switch the console does not know.
constexpr int kUsageExit = 2;

// Milliseconds of the first hold after a refused tool login (the holds double up to 30 times
// that); unset: 1 s. Tests that try many logins in a row shorten it.
constexpr const char* kToolLoginHoldVariable = "ORVO_TOOL_LOGIN_HOLD_MS";
constexpr long kMaxToolLoginHoldMs = 60000;

void ApplyToolLoginHold() {
    const char* text = std::getenv(kToolLoginHoldVariable);
    if (text == nullptr || *text == '\0') return;
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (*end != '\0' || ms < 0 || ms > kMaxToolLoginHoldMs) {
        std::fprintf(stderr, "OrvoConsole: %s=%s ignorado (0 a %ld)\n", kToolLoginHoldVariable,
                     text, kMaxToolLoginHoldMs);
        return;
    }
    const double first = static_cast<double>(ms) / 1000.0;
    ToolServer::SetLoginHoldOff(
        first, first * (ToolServer::kLoginMaxHoldSeconds / ToolServer::kLoginFirstHoldSeconds));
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

    app.Start();
    const int code = platform::MainLoop::Run();
    app.Stop();
    return code;
}
