// OrvoMultiSite: the multi-site manager. It keeps the configuration of groups and sites in its
// own directory and runs until it is asked to stop.

#include "Manager/MultiSiteManager.h"
#include "Platform/FileSystem.h"
#include "Platform/MainLoop.h"

int main() {
    platform::MainLoop::BlockSignals();

    MultiSiteManager manager;
    manager.Init(platform::FileSystem::ProgramDirectory().c_str());
    const int code = platform::MainLoop::Run();
    manager.Stop();
    return code;
}
