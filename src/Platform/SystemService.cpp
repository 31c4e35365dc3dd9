#include "Platform/SystemService.h"

#include <cstdlib>

#include "Platform/FileSystem.h"
#include "Platform/Process.h"
#include "Platform/Socket.h"

namespace platform {

namespace {
constexpr const char* kInvocationVariable = "INVOCATION_ID";
constexpr const char* kNotifyVariable = "NOTIFY_SOCKET";
constexpr const char* kRunDirectory = "/run/systemd/system";
constexpr const char* kTools[] = {"/usr/bin/systemctl", "/bin/systemctl"};
}  // namespace

bool SystemService::StartedAsService() {
    const char* id = std::getenv(kInvocationVariable);
    return id != nullptr && id[0] != '\0';
}

bool SystemService::ManagerRunning() {
    return FileSystem::IsDirectory(kRunDirectory);
}

bool SystemService::Notify(const std::string& state) {
    const char* path = std::getenv(kNotifyVariable);
    if (path == nullptr || path[0] == '\0') return false;
    return Socket::SendLocalDatagram(path, state.data(), state.size());
}

std::string SystemService::UnitDirectory() {
    const char* dir = std::getenv(kUnitDirectoryVariable);
    std::string directory = dir != nullptr && dir[0] != '\0' ? dir : kDefaultUnitDirectory;
    if (directory.back() != '/') directory.push_back('/');
    return directory;
}

int SystemService::Control(const std::vector<std::string>& args) {
    for (const char* tool : kTools) {
        if (!FileSystem::Exists(tool)) continue;
        std::vector<std::string> argv = {"systemctl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Process::Run(tool, argv);
    }
    return -1;
}

}  // namespace platform
