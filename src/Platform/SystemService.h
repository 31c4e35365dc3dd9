#pragma once
// The machine's service manager (systemd): whether this program was started by it as a
// service, the state reports it reads (the notify protocol), the directory of the unit files it
// loads, and its command-line tool; and the kernel's list of reserved ports (sysctl
// net.ipv4.ip_local_reserved_ports), which the kernel never hands out as ephemeral ports.

#include <string>
#include <vector>

namespace platform {

class SystemService {
public:
    // The environment variable that names another unit directory (tests, packaging).
    static constexpr const char* kUnitDirectoryVariable = "ORVO_SYSTEMD_UNIT_DIR";
    static constexpr const char* kDefaultUnitDirectory = "/etc/systemd/system";
    // The same for the directory of sysctl files read at boot.
    static constexpr const char* kSysctlDirectoryVariable = "ORVO_SYSCTL_DIR";
    static constexpr const char* kDefaultSysctlDirectory = "/etc/sysctl.d";
    static constexpr const char* kReservedPortsKey = "net.ipv4.ip_local_reserved_ports";

    // True when the service manager started this process as a service.
    static bool StartedAsService();
    // True when the service manager runs on this machine.
    static bool ManagerRunning();
    // Sends a state report ("READY=1", "STOPPING=1", ...) when the service manager asked for
    // them; false when it did not or the report could not be sent.
    static bool Notify(const std::string& state);
    static std::string UnitDirectory();
    static std::string SysctlDirectory();
    // The sysctl file line that reserves the ports ("50000-56999").
    static std::string ReservedPortsLine(const std::string& ranges);
    // Adds the ranges to the kernel's reserved ports of this network namespace, keeping those
    // reserved already; false when the program may not (not root) or the kernel refuses.
    static bool ReservePorts(const std::string& ranges);
    // The kernel's reserved ports as it shows them ("" when none or unreadable).
    static std::string ReservedPorts();
    // Runs the service manager's tool with the arguments (no shell); its exit code, or -1.
    static int Control(const std::vector<std::string>& args);
};

}  // namespace platform
