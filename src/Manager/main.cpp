// OrvoMultiSite: the multi-site manager. It keeps the configuration of groups and sites in its
// own directory, starts and supervises one console per site, and runs until it is asked to stop.

#include "Manager/ServiceModule.h"
#include "Platform/MainLoop.h"
#include "XmlRpc/XmlRpcErrorLog.h"

int main(int argc, char** argv) {
    platform::MainLoop::BlockSignals();
    // Every probe of a site that is not running yet meets a refused connection.
    XmlRpcErrorLog::Install({XmlRpcErrorLog::kConnectFailed, XmlRpcErrorLog::kBindFailed});
    ServiceModule module;
    return module.WinMain(argc, argv);
}
