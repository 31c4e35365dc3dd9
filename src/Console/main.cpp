// OrvoConsole: the per-site server, started by the manager with the site's identity.

#include <string>

#include "Console/ConsoleApp.h"
#include "Console/ManagerReports.h"
#include "Platform/DebugOutput.h"
#include "Platform/MainLoop.h"
#include "Platform/MessageBox.h"
#include "XmlRpc/XmlRpcErrorLog.h"

int main(int argc, char** argv) {
    platform::MainLoop::BlockSignals();
    // A port in use at the start is tried again, and said once, by the control application.
    XmlRpcErrorLog::Install({XmlRpcErrorLog::kBindFailed});

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }

    ConsoleApp app;
    app.ParseCommandLine(commandLine);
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

    app.Start();
    const int code = platform::MainLoop::Run();
    app.Stop();
    return code;
}
