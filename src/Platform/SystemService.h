#pragma once
// The machine's service manager (systemd): whether this program was started by it as a
// service, the state reports it reads (the notify protocol), the directory of the unit files it
// loads, and its command-line tool.

#include <string>
#include <vector>

namespace platform {

class SystemService {
public:
    // The environment variable that names another unit directory (tests, packaging).
    static constexpr const char* kUnitDirectoryVariable = "ORVO_SYSTEMD_UNIT_DIR";
    static constexpr const char* kDefaultUnitDirectory = "/etc/systemd/system";

    // True when the service manager started this process as a service.
    static bool StartedAsService();
    // True when the service manager runs on this machine.
    static bool ManagerRunning();
    // Sends a state report ("READY=1", "STOPPING=1", ...) when the service manager asked for
    // them; false when it did not or the report could not be sent.
    static bool Notify(const std::string& state);
    static std::string UnitDirectory();
    // Runs the service manager's tool with the arguments (no shell); its exit code, or -1.
    static int Control(const std::vector<std::string>& args);
};

}  // namespace platform
