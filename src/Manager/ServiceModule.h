#pragma once
// The shell around the manager: reads the command line, installs or removes the manager as a
// service of the machine's service manager (systemd) and keeps its registration in a small
// settings file beside the program, then runs the manager, as a service when the service
// manager started it, else as a plain foreground process, until a stop signal (or the XML-RPC
// method StopServer).
//
// Switches (after "-" or "/", case ignored, the whole rest of the command line):
//   RegServer     registers the program (settings file), not as a service
//   Service       registers it as a service: the settings file says so and a unit file
//                 "OrvoMultiSiteMaldren.service" is written and enabled
//   UnregServer   removes the registration and the unit
//   AutoStartOn, AutoStartOff   accepted, no effect
// The registration lives in "OrvoMultiSiteRegistry.ini"; without that file the program simply
// runs in the foreground.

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
    void StartManager();
    void StopManager();
    void LogEvent(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetServiceStatus(int state);
    void SetAutoStartMode(bool on);

    bool ServiceMode() const { return serviceMode_; }
    int ServiceState() const { return state_; }

private:
    // The text of the unit file; false when the program's path cannot stand in it.
    bool UnitText(std::string& text) const;
    std::string RegistryPath() const;
    std::string UnitPath() const;

    std::string baseDirectory_;
    int serviceType_ = kServiceOwnProcess;
    int state_ = kStateStopped;
    int controlsAccepted_ = kAcceptStop;
    bool serviceMode_ = true;
    int exitCode_ = 0;
    MultiSiteManager manager_;
};
