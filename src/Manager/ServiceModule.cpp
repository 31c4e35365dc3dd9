/*
 * Turns the command line into one action (help, version, registration, unregistration or a run)
 * and, for a run, reads the settings file beside the program to decide whether the manager runs as
 * a service. Registration rewrites that settings file. With the Service switch it also writes the
 * unit file and the sysctl port reservation, and enables the unit when the service manager is up;
 * unregistration removes all three. A run goes from Start either to ServiceMain, only when the
 * registration asks for a service and the service manager started the program, or straight to Run.
 * Run starts the manager, blocks in the main loop and stops the manager afterwards. serviceMode_
 * and exitCode_ carry the outcome between these steps, and Init must come first because every path
 * hangs on the program directory it stores.
 */
#include "Manager/ServiceModule.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/DebugOutput.h"
#include "Platform/FileSystem.h"
#include "Platform/MainLoop.h"
#include "Platform/MessageBox.h"
#include "Platform/Registry.h"
#include "Platform/SystemService.h"

namespace {

// Mode of the unit and sysctl files: the service manager and every user may read them.
constexpr unsigned kUnitFileMode = 0644;

// Printed on stdout for a help switch, and on stderr after an unknown word, where the exit code is
// kExitUsage.
constexpr const char* kUsage =
    "Usage: OrvoMultiSite [switch]\n"
    "Runs the Orvo multi-site manager in the foreground, or as the service of the machine's\n"
    "service manager when it registered as one and was started by it. The manager keeps its\n"
    "configuration in its own directory and starts one OrvoConsole per site.\n"
    "\n"
    "Switches (after -, -- or /; case ignored):\n"
    "  Service        register as the systemd service OrvoMultiSiteMaldren (as root): write and\n"
    "                 enable its unit, reserve the sites' ports 50000-56999 (sysctl file)\n"
    "  RegServer      register without the service\n"
    "  UnregServer    remove the registration, the unit and the sysctl file\n"
    "  AutoStartOn, AutoStartOff\n"
    "                 accepted, no effect\n"
    "  Debug          print debug lines too (or set ORVO_DEBUG=1 in the environment)\n"
    "  Version        print the version\n"
    "  h, Help        print this text\n";

// A command-line word without its switch sign ("-", "--" or "/"); false when it has none.
bool SwitchName(const char* arg, std::string& name) {
    // "--" is tested before "-", so "--Debug" yields "Debug" and not "-Debug". A lone "-", "--" or
    // "/" leaves an empty name and answers false, so it is treated as a plain word and refused.
    std::string word(arg);
    if (word.rfind("--", 0) == 0) {
        name = word.substr(2);
    } else if (!word.empty() && (word[0] == '-' || word[0] == '/')) {
        name = word.substr(1);
    } else {
        return false;
    }
    return !name.empty();
}

bool EqualsNoCase(const std::string& a, const char* b) {
    // Lengths are compared first so the loop never reads past b. The cast to unsigned char keeps
    // tolower defined for bytes above 0x7F.
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The application's key path is the root key, a backslash, then the application id with its braces
// kept.
std::string SubKey() {
    return std::string(ServiceModule::kRootKey) + "\\" + ServiceModule::kAppId;
}

std::string ExeKey() {
    return std::string(ServiceModule::kRootKey) + "\\" + ServiceModule::kExeKey;
}

// Strips at most one leading '{' and one trailing '}', so "{ab}" gives "ab" and "ab" stays "ab".
// It is used only for the log line of RegisterServer.
std::string WithoutBraces(const char* id) {
    std::string text(id);
    if (!text.empty() && text.front() == '{') text.erase(0, 1);
    if (!text.empty() && text.back() == '}') text.pop_back();
    return text;
}

// The format attribute with 0 as its last index lets the compiler check only the format strings of
// callers, since the arguments arrive as a va_list.
__attribute__((format(printf, 2, 0))) void WriteLogLine(platform::DebugOutput::Level level,
                                                        const char* format, va_list args) {
    // Longer lines are cut to 1023 bytes, and vsnprintf always terminates the buffer.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    // The one stream of every line (the service's journal under the service manager).
    platform::DebugOutput::WriteLine(level, text);
}

}  // namespace

ServiceModule::ServiceModule() = default;

std::string ServiceModule::RegistryPath() const {
    return baseDirectory_ + kRegistryFile;
}

std::string ServiceModule::UnitPath() const {
    return platform::SystemService::UnitDirectory() + kUnitName;
}

std::string ServiceModule::SysctlPath() const {
    return platform::SystemService::SysctlDirectory() + kSysctlName;
}

// Resets every status field. serviceMode_ starts true and is lowered only later, by WinMain when
// no settings file exists or by Start when the service manager did not start the program.
void ServiceModule::Init() {
    baseDirectory_ = platform::FileSystem::ProgramDirectory();
    serviceType_ = kServiceOwnProcess;
    state_ = kStateStopped;
    controlsAccepted_ = kAcceptStop;
    exitCode_ = 0;
    serviceMode_ = true;
}

const char* ServiceModule::Usage() {
    return kUsage;
}

int ServiceModule::WinMain(int argc, char** argv) {
    Init();

    // Every word is checked before any acts, so that a mistyped word starts nothing.
    enum class Action { Run, UnregServer, RegServer, AutoStartOn, AutoStartOff, Service };
    Action action = Action::Run;
    bool debug = false;
    for (int i = 1; i < argc; ++i) {
        std::string word;
        const bool isSwitch = SwitchName(argv[i], word);
        // Help and version end the program at once, even after other switches. "?" counts only
        // with a sign, as in "-?" or "/?".
        if (isSwitch && (EqualsNoCase(word, "help") || EqualsNoCase(word, "h") || word == "?")) {
            std::fputs(kUsage, stdout);
            std::fflush(stdout);
            return 0;
        }
        if (isSwitch && EqualsNoCase(word, "version")) {
            std::printf("OrvoMultiSite %s\n", MultiSiteManager::kManagerVersion);
            std::fflush(stdout);
            return 0;
        }
        Action named = Action::Run;
        // A word without a switch sign leaves named at Run and is therefore refused below as
        // unknown.
        if (!isSwitch) {
        } else if (EqualsNoCase(word, "UnregServer")) {
            named = Action::UnregServer;
        } else if (EqualsNoCase(word, "RegServer")) {
            named = Action::RegServer;
        } else if (EqualsNoCase(word, "AutoStartOn")) {
            named = Action::AutoStartOn;
        } else if (EqualsNoCase(word, "AutoStartOff")) {
            named = Action::AutoStartOff;
        } else if (EqualsNoCase(word, "Service")) {
            named = Action::Service;
        } else if (EqualsNoCase(word, "Debug")) {
            // Debug combines with any action; continue keeps it from being taken as the acting
            // switch.
            debug = true;
            continue;
        }
        // Reached both for plain words and for switch words that matched no name, so "-Servce"
        // starts nothing.
        if (named == Action::Run) {
            std::fprintf(stderr, "OrvoMultiSite: unknown switch \"%s\"\n%s", argv[i], kUsage);
            std::fflush(stderr);
            return kExitUsage;
        }
        // The first switch that acts is the one that counts.
        if (action == Action::Run) action = named;
    }
    if (debug) {
        // The consoles take it from the environment they inherit.
        ::setenv(platform::DebugOutput::kDebugVariable, "1", 1);
        platform::DebugOutput::SetVerbose(true);
    }
    // RegServer and Service differ only in the service flag; the typeLibrary flag is ignored by
    // RegisterServer. The AutoStart switches end with 0 and change nothing.
    switch (action) {
        case Action::UnregServer:
            return UnregisterServer();
        case Action::RegServer:
            return RegisterServer(true, false);
        case Action::AutoStartOn:
            SetAutoStartMode(true);
            return 0;
        case Action::AutoStartOff:
            SetAutoStartMode(false);
            return 0;
        case Action::Service:
            return RegisterServer(true, true);
        case Action::Run:
            break;
    }

    // Without a registration the program is a plain process; a registration that cannot be
    // read stops it, as does one without its application key.
    platform::Registry registry;
    const std::string path = RegistryPath();
    // No settings file means a plain foreground run; Start never reaches ServiceMain then.
    if (!platform::FileSystem::Exists(path)) {
        serviceMode_ = false;
    } else {
        // A settings file that exists but cannot be loaded, or lacks the root key, ends the
        // program with kExitFailed before the manager starts.
        if (!registry.Load(path) || !registry.HasKey(kRootKey)) {
            LogError("Não foi possível abrir registro");
            return kExitFailed;
        }
        if (!registry.HasKey(SubKey())) {
            LogError("Não foi possível abrir chave de registro");
            return kExitFailed;
        }
        std::string value;
        // Only the presence of the LocalService value counts; its content is read into value and
        // not used.
        serviceMode_ = registry.GetValue(SubKey(), kLocalService, value);
    }
    Start();
    return exitCode_;
}

void ServiceModule::Start() {
    // The dispatcher of the service manager takes the program only when it started it.
    if (serviceMode_ && platform::SystemService::StartedAsService()) {
        ServiceMain();
        return;
    }
    serviceMode_ = false;
    Run();
}

void ServiceModule::ServiceMain() {
    // The start-pending status is only recorded, since SetServiceStatus notifies just for running
    // and stop pending. exitCode_ is reset before Run so that only Run's own failure sets it.
    state_ = kStateStartPending;
    LogEvent("Serviço iniciando");
    SetServiceStatus(kStateStartPending);
    exitCode_ = 0;
    Run();
    SetServiceStatus(kStateStopped);
    LogEvent("Serviço parado");
}

void ServiceModule::Handler(int control) {
    // Stop and shutdown report stop pending and end the main loop. Codes 2, 3 and 4 are accepted
    // without action, and any other code is only logged.
    switch (control) {
        case kControlStop:
        case kControlShutdown:
            SetServiceStatus(kStateStopPending);
            platform::MainLoop::Quit();
            break;
        case 2:
        case 3:
        case 4:
            break;
        default:
            LogError("Bad service request");
            break;
    }
}

void ServiceModule::Run() {
    LogEvent("Servico iniciando");
    // StopManager runs even after a failed start, and exitCode_ becomes kExitFailed. Under the
    // unit's Restart=on-failure, that exit code makes the service manager retry after
    // kRestartSeconds.
    if (!StartManager()) {
        // Nobody could reach it: it ends, so that the service manager (or whoever watches it)
        // sees the failure instead of a service that seems healthy.
        LogError("Serviço não iniciado: porta indisponível");
        exitCode_ = kExitFailed;
        StopManager();
        return;
    }
    LogEvent("Servico iniciado");
    // READY=1 is sent only once the manager has started, so the Type=notify unit counts as started
    // only after that point.
    if (serviceMode_) SetServiceStatus(kStateRunning);
    platform::MainLoop::Run();
    // The loop ends on a stop signal of the service manager (or of a user), or on StopServer.
    if (serviceMode_) Handler(kControlStop);
    StopManager();
}

bool ServiceModule::StartManager() {
    return manager_.Init(baseDirectory_.c_str());
}

void ServiceModule::StopManager() {
    LogEvent("Parando");
    manager_.Stop();
    LogEvent("Parado");
}

// The va_list is started, passed on once and ended here. LogError below differs only in the Error
// level.
void ServiceModule::LogEvent(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLogLine(platform::DebugOutput::Level::Notice, format, args);
    va_end(args);
}

void ServiceModule::LogError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLogLine(platform::DebugOutput::Level::Error, format, args);
    va_end(args);
}

void ServiceModule::SetServiceStatus(int state) {
    // state_ is always recorded. Only running and stop pending produce a notice, and only in
    // service mode.
    state_ = state;
    if (!serviceMode_) return;
    switch (state) {
        case kStateRunning:
            platform::SystemService::Notify("READY=1");
            break;
        case kStateStopPending:
            platform::SystemService::Notify("STOPPING=1");
            break;
        default:
            break;
    }
}

// Accepts the switch and does nothing.
void ServiceModule::SetAutoStartMode(bool) {}

int ServiceModule::RegisterServer(bool typeLibrary, bool service) {
    (void)typeLibrary;
    LogEvent("Desinstalando");
    // Any existing unit is stopped, disabled and removed first, so a repeated -Service writes the
    // unit anew.
    Uninstall();

    platform::Registry registry;
    const std::string path = RegistryPath();
    // An existing settings file is loaded so that its other keys survive. If it cannot be loaded,
    // nothing is written.
    if (platform::FileSystem::Exists(path) && !registry.Load(path)) {
        LogError("Não foi possível abrir registro");
        return kExitFailed;
    }
    registry.CreateKey(kRootKey);
    // The application key's default value names the root key, and the executable key's AppID value
    // names the application id.
    registry.SetValue(SubKey(), "", kRootKey);
    registry.SetValue(ExeKey(), "AppID", kAppId);

    LogEvent("Abrindo registro %s", kRootKey);
    if (!registry.HasKey(kRootKey)) return kExitFailed;
    LogEvent("Abrindo registro %s", WithoutBraces(kAppId).c_str());
    if (!registry.HasKey(SubKey())) return kExitFailed;

    // The service value is deleted on every registration, so RegServer turns an earlier service
    // registration into a plain one.
    registry.DeleteValue(SubKey(), kLocalService);
    bool installed = true;
    if (service) {
        LogEvent("Definindo como serviço");
        registry.SetValue(SubKey(), kLocalService, kRootKey);
        registry.SetValue(SubKey(), kServiceParameters, "-Service");
        installed = Install();
    } else {
        LogEvent("Não está definido como serviço");
    }
    // The settings file is saved before the install result is judged; a failed install still ends
    // with kExitFailed after the save.
    if (!registry.Save(path)) {
        LogError("Não foi possível gravar registro %s", path.c_str());
        return kExitFailed;
    }
    if (!installed) return kExitFailed;
    LogEvent("Registrado com sucesso");
    return 0;
}

int ServiceModule::UnregisterServer() {
    platform::Registry registry;
    const std::string path = RegistryPath();
    int code = 0;
    // Each removal step runs even after an earlier one failed; code collects kExitFailed from any
    // of them.
    if (platform::FileSystem::Exists(path)) {
        if (registry.Load(path)) {
            registry.DeleteKey(kRootKey);
            // When deleting the root key leaves nothing, the file is removed instead of being
            // saved empty.
            const bool saved =
                registry.IsEmpty() ? platform::FileSystem::Remove(path) : registry.Save(path);
            if (!saved) code = kExitFailed;
        } else {
            LogError("Não foi possível abrir registro");
            code = kExitFailed;
        }
    }
    if (!Uninstall()) code = kExitFailed;
    const std::string sysctl = SysctlPath();
    if (platform::FileSystem::Exists(sysctl) && !platform::FileSystem::Remove(sysctl)) {
        LogError("Não foi possível remover %s", sysctl.c_str());
        code = kExitFailed;
    }
    return code;
}

bool ServiceModule::IsInstalled() const {
    // Only the unit file's presence counts, not whether the unit is enabled or running.
    return platform::FileSystem::Exists(UnitPath());
}

bool ServiceModule::UnitText(std::string& text) const {
    const std::string program = platform::FileSystem::ProgramPath();
    // Paths with '"', '\\', control bytes or DEL cannot be written into the unit, so no text is
    // built for them. Each '%' and '$' is doubled, as in /opt/a%b becoming "/opt/a%%b".
    if (program.empty()) return false;
    // The path stands in double quotes; '%' and '$' are the service manager's own signs.
    std::string quoted = "\"";
    for (const char c : program) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
        if (c == '%' || c == '$') quoted.push_back(c);
        quoted.push_back(c);
    }
    quoted.push_back('"');
    text = "[Unit]\n";
    text += std::string("Description=") + kUnitDescription + "\n";
    text += "After=network.target\n\n";
    text += "[Service]\n";
    // Type=notify matches the READY=1 and STOPPING=1 notices that SetServiceStatus sends.
    text += "Type=notify\n";
    text += "ExecStart=" + quoted + "\n";
    // A stop sends SIGTERM to the manager alone: the consoles it started keep running, and the
    // next start finds them again, as after the manager's own stop.
    text += "KillMode=process\n";
    text += "KillSignal=SIGTERM\n";
    text += "Restart=on-failure\n";
    text += "RestartSec=" + std::to_string(kRestartSeconds) + "\n\n";
    text += "[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return true;
}

bool ServiceModule::Install() {
    // The reservation is checked on every -Service, also for a unit written before.
    const bool reserved = ReserveSitePorts();
    // An existing unit is left unchanged, and only the port reservation decides the result.
    if (IsInstalled()) return reserved;
    const std::string directory = platform::SystemService::UnitDirectory();
    // The unit directory must already exist; nothing is created.
    if (!platform::FileSystem::IsDirectory(directory)) {
        platform::MessageBox::Show("Não foi possível abrir o Gerenciador de Serviços");
        return false;
    }
    std::string text;
    if (!UnitText(text) ||
        !platform::FileSystem::ReplaceFile(UnitPath(), text.data(), text.size(), kUnitFileMode)) {
        platform::MessageBox::Show("Serviço não pôde ser instalado");
        return false;
    }
    // When the service manager is not running, the unit is written but not enabled, and Install
    // still succeeds. The result of daemon-reload is ignored; only a failed enable fails.
    if (platform::SystemService::ManagerRunning()) {
        platform::SystemService::Control({"daemon-reload"});
        if (platform::SystemService::Control({"enable", kUnitName}) != 0) {
            platform::MessageBox::Show("Serviço não pôde ser instalado");
            return false;
        }
    }
    return reserved;
}

bool ServiceModule::ReserveSitePorts() {
    const std::string path = SysctlPath();
    const std::string text =
        "# The ports of the Orvo sites' default port plan (console XML-RPC 50000 + id, tool\n"
        "# servers 51000 + id to 56000 + id) lie in the ephemeral port range: reserved, the\n"
        "# kernel never gives them to an outgoing connection, and a starting console finds them\n"
        "# free. Written by OrvoMultiSite -Service.\n" +
        platform::SystemService::ReservedPortsLine(kReservedPorts);
    // The sysctl directory must already exist; nothing is created there either.
    if (!platform::FileSystem::IsDirectory(platform::SystemService::SysctlDirectory()) ||
        !platform::FileSystem::ReplaceFile(path, text.data(), text.size(), kUnitFileMode)) {
        LogError("Não foi possível gravar %s", path.c_str());
        return false;
    }
    LogEvent("Portas %s reservadas em %s", kReservedPorts, path.c_str());
    // At once when the program may; else at the next boot.
    if (platform::SystemService::ReservePorts(kReservedPorts)) {
        LogEvent("Portas reservadas: %s", platform::SystemService::ReservedPorts().c_str());
    } else {
        LogEvent("Portas %s reservadas a partir do próximo boot", kReservedPorts);
    }
    return true;
}

bool ServiceModule::Uninstall() {
    // No unit means nothing to remove, which counts as success. The results of stop and disable
    // are ignored; only a failed removal of the unit file fails.
    if (!IsInstalled()) return true;
    const bool running = platform::SystemService::ManagerRunning();
    if (running) {
        platform::SystemService::Control({"stop", kUnitName});
        platform::SystemService::Control({"disable", kUnitName});
    }
    if (!platform::FileSystem::Remove(UnitPath())) {
        platform::MessageBox::Show("Serviço não pode ser aberto");
        return false;
    }
    if (running) platform::SystemService::Control({"daemon-reload"});
    return true;
}
