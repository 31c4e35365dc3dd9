// OrvoConsole: the per-site server, started by the manager with the site's identity.

#include <string>

#include "Console/ConsoleApp.h"
#include "Console/ManagerReports.h"
#include "Platform/MainLoop.h"
#include "Platform/MessageBox.h"

int main(int argc, char** argv) {
    platform::MainLoop::BlockSignals();

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }

    ConsoleApp app;
    app.ParseCommandLine(commandLine);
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
