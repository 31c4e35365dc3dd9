// OrvoMultiSite: the multi-site manager. It keeps the configuration of groups and sites in its
// own directory, starts and supervises one console per site, and runs until it is asked to stop.

#include "Manager/ServiceModule.h"
#include "Platform/MainLoop.h"

int main(int argc, char** argv) {
    platform::MainLoop::BlockSignals();
    ServiceModule module;
    return module.WinMain(argc, argv);
}
