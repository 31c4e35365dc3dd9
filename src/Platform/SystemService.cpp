/*
 * Talks to the service manager and the kernel's reserved-port list. The manager is detected from
 * INVOCATION_ID and its run directory, state reports go to the NOTIFY_SOCKET path, and commands
 * run through systemctl found at one of two fixed paths. The unit and sysctl directories come from
 * an environment variable when it is set and not empty, else from a default, and end with a slash.
 * Reserved ports are read from and written to one /proc file, new ranges being appended to the
 * current list.
 */
#include "Platform/SystemService.h"

#include <cstdio>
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
constexpr const char* kReservedPortsFile = "/proc/sys/net/ipv4/ip_local_reserved_ports";
constexpr std::size_t kMaxReservedPortsText = 4096;

std::string WithSlash(std::string directory) {
    if (directory.empty() || directory.back() != '/') directory.push_back('/');
    return directory;
}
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
    // The variable's value is the socket path itself, passed on unchanged, leading '@' included.
    return Socket::SendLocalDatagram(path, state.data(), state.size());
}

std::string SystemService::UnitDirectory() {
    const char* dir = std::getenv(kUnitDirectoryVariable);
    std::string directory = dir != nullptr && dir[0] != '\0' ? dir : kDefaultUnitDirectory;
    if (directory.back() != '/') directory.push_back('/');
    return directory;
}

std::string SystemService::SysctlDirectory() {
    const char* dir = std::getenv(kSysctlDirectoryVariable);
    return WithSlash(dir != nullptr && dir[0] != '\0' ? dir : kDefaultSysctlDirectory);
}

std::string SystemService::ReservedPortsLine(const std::string& ranges) {
    return std::string(kReservedPortsKey) + " = " + ranges + "\n";
}

std::string SystemService::ReservedPorts() {
    std::FILE* f = std::fopen(kReservedPortsFile, "r");
    if (f == nullptr) return "";
    // The buffer is zeroed and the read takes one byte less than its size, so at most 4095 bytes
    // of the list are kept.
    char text[kMaxReservedPortsText] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::string value(text, n);
    // Trimming the trailing newline lets ReservePorts join lists with a comma, e.g. "50000-56999"
    // plus "60000" gives "50000-56999,60000".
    while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
        value.pop_back();
    return value;
}

bool SystemService::ReservePorts(const std::string& ranges) {
    // The kernel merges the list it is given and shows it back in its own form.
    const std::string current = ReservedPorts();
    // Writing the file replaces the whole list, so the current list is written again ahead of the
    // new ranges.
    const std::string wanted = current.empty() ? ranges : current + "," + ranges;
    std::FILE* f = std::fopen(kReservedPortsFile, "w");
    if (f == nullptr) return false;
    const bool written = std::fputs(wanted.c_str(), f) >= 0;
    // fclose runs even when fputs failed; a write the kernel refuses can show only at fclose, when
    // the buffer is flushed.
    return std::fclose(f) == 0 && written;
}

int SystemService::Control(const std::vector<std::string>& args) {
    // The first path that exists is run and its result returned; the second is tried only when the
    // first is absent.
    for (const char* tool : kTools) {
        if (!FileSystem::Exists(tool)) continue;
        std::vector<std::string> argv = {"systemctl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Process::Run(tool, argv);
    }
    return -1;
}

}  // namespace platform
