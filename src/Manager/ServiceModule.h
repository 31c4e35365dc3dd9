#pragma once
// The shell around the manager: reads the command line, installs or removes the manager as a
// service of the machine's service manager (systemd) and keeps its registration in a small
// settings file beside the program, then runs the manager, as a service when the service
// manager started it, else as a plain foreground process, until a stop signal (or the XML-RPC
// method StopServer).
//
// Switches (each word of the command line after "-", "--" or "/", case ignored):
//   RegServer     registers the program (settings file), not as a service
//   Service       registers it as a service: the settings file says so, a unit file
//                 "OrvoMultiSiteMaldren.service" is written and enabled, and a sysctl file
//                 reserves the ports of the sites' default port plan (applied at once when the
//                 program may)
//   UnregServer   removes the registration, the unit and the sysctl file
//   AutoStartOn, AutoStartOff   accepted, no effect
//   Debug         debug lines are printed (the consoles it starts print theirs too)
//   Help, h, ?    prints the usage and ends (exit 0); Version prints the version
// Any other word prints the usage on stderr and ends with kExitUsage, starting nothing.
// The registration lives in "OrvoMultiSiteRegistry.ini"; without that file the program simply
// runs in the foreground. A manager that cannot bind its XML-RPC or web port ends with
// kExitFailed.

#include <cstdarg>
#include <string>

#include "Manager/MultiSiteManager.h"

class ServiceModule {
public:
    static constexpr const char* kServiceName = "Maldren ORVO MultiSite";
    static constexpr const char* kServiceDescription = "Interface MultiSite para central Maldren";
    static constexpr const char* kRegistryFile = "OrvoMultiSiteRegistry.ini";
    static constexpr const char* kRootKey = "OrvoMultiSiteMaldren";
    static constexpr const char* kAppId = "{6D1B5C0E-2F4A-4E8B-9C3D-7A2E51F0B8A4}";
    static constexpr const char* kExeKey = "OrvoMultiSite.EXE";
    static constexpr const char* kLocalService = "LocalService";
    static constexpr const char* kServiceParameters = "ServiceParameters";
    static constexpr const char* kUnitName = "OrvoMultiSiteMaldren.service";
    static constexpr const char* kUnitDescription =
        "Orvo MultiSite manager: starts and supervises the Orvo site consoles "
        "(Interface MultiSite para central Maldren)";
    // The sysctl file that keeps the default port plan of the sites (console XML-RPC 50000 + id,
    // tool servers 51000 + id to 56000 + id, ids 1 to 999) out of the ephemeral port range, so
    // that the manager's own short connections cannot take a port a starting console needs.
    static constexpr const char* kSysctlName = "60-orvo-multisite.conf";
    static constexpr const char* kReservedPorts = "50000-56999";
    // Seconds between a failed run and the service manager's next try.
    static constexpr int kRestartSeconds = 5;

    static constexpr int kExitFailed = 1;
    static constexpr int kExitUsage = 2;

    // Service states and controls, as the status record keeps them.
    static constexpr int kServiceOwnProcess = 16;
    static constexpr int kStateStopped = 1;
    static constexpr int kStateStartPending = 2;
    static constexpr int kStateStopPending = 3;
    static constexpr int kStateRunning = 4;
    static constexpr int kControlStop = 1;
    static constexpr int kControlShutdown = 5;
    static constexpr int kAcceptStop = 1;

    ServiceModule();
    ServiceModule(const ServiceModule&) = delete;
    ServiceModule& operator=(const ServiceModule&) = delete;

    // The program: switches, or the manager's run. Answers the exit code.
    int WinMain(int argc, char** argv);

    void Init();
    // Registers the program, as a service when `service`; 0 when done.
    int RegisterServer(bool typeLibrary, bool service);
    int UnregisterServer();
    bool Install();
    bool Uninstall();
    bool IsInstalled() const;
    void Start();
    void ServiceMain();
    void Handler(int control);
    void Run();
    // Starts the manager; false when it cannot serve (a port it cannot bind).
    bool StartManager();
    void StopManager();
    void LogEvent(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetServiceStatus(int state);
    void SetAutoStartMode(bool on);

    // The usage text: the switches above.
    static const char* Usage();

    bool ServiceMode() const { return serviceMode_; }
    int ServiceState() const { return state_; }

private:
    // The text of the unit file; false when the program's path cannot stand in it.
    bool UnitText(std::string& text) const;
    std::string RegistryPath() const;
    std::string UnitPath() const;
    std::string SysctlPath() const;
    // Writes the sysctl file and applies the reservation when the program may; false when the
    // file cannot be written.
    bool ReserveSitePorts();

    std::string baseDirectory_;
    int serviceType_ = kServiceOwnProcess;
    int state_ = kStateStopped;
    int controlsAccepted_ = kAcceptStop;
    bool serviceMode_ = true;
    int exitCode_ = 0;
    MultiSiteManager manager_;
};
