#include "Manager/ServiceModule.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Platform/FileSystem.h"
#include "Platform/MainLoop.h"
#include "Platform/MessageBox.h"
#include "Platform/Registry.h"
#include "Platform/SystemService.h"

namespace {

constexpr int kExitFailed = 1;
// Mode of the unit file: the service manager and every user may read it.
constexpr unsigned kUnitFileMode = 0644;

bool EqualsNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string SubKey() {
    return std::string(ServiceModule::kRootKey) + "\\" + ServiceModule::kAppId;
}

std::string ExeKey() {
    return std::string(ServiceModule::kRootKey) + "\\" + ServiceModule::kExeKey;
}

std::string WithoutBraces(const char* id) {
    std::string text(id);
    if (!text.empty() && text.front() == '{') text.erase(0, 1);
    if (!text.empty() && text.back() == '}') text.pop_back();
    return text;
}

}  // namespace

ServiceModule::ServiceModule() = default;

std::string ServiceModule::RegistryPath() const {
    return baseDirectory_ + kRegistryFile;
}

std::string ServiceModule::UnitPath() const {
    return platform::SystemService::UnitDirectory() + kUnitName;
}

void ServiceModule::Init() {
    baseDirectory_ = platform::FileSystem::ProgramDirectory();
    serviceType_ = kServiceOwnProcess;
    state_ = kStateStopped;
    controlsAccepted_ = kAcceptStop;
    exitCode_ = 0;
    serviceMode_ = true;
}

int ServiceModule::WinMain(int argc, char** argv) {
    Init();

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    for (std::size_t at = commandLine.find_first_of("-/"); at != std::string::npos;
         at = commandLine.find_first_of("-/", at + 1)) {
        const std::string word = commandLine.substr(at + 1);
        if (EqualsNoCase(word, "UnregServer")) return UnregisterServer();
        if (EqualsNoCase(word, "RegServer")) return RegisterServer(true, false);
        if (EqualsNoCase(word, "AutoStartOn")) {
            SetAutoStartMode(true);
            return 0;
        }
        if (EqualsNoCase(word, "AutoStartOff")) {
            SetAutoStartMode(false);
            return 0;
        }
        if (EqualsNoCase(word, "Service")) return RegisterServer(true, true);
    }

    // Without a registration the program is a plain process; a registration that cannot be
    // read stops it, as does one without its application key.
    platform::Registry registry;
    const std::string path = RegistryPath();
    if (!platform::FileSystem::Exists(path)) {
        serviceMode_ = false;
    } else {
        if (!registry.Load(path) || !registry.HasKey(kRootKey)) {
            LogEvent("Não foi possível abrir registro");
            return kExitFailed;
        }
        if (!registry.HasKey(SubKey())) {
            LogEvent("Não foi possível abrir chave de registro");
            return kExitFailed;
        }
        std::string value;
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
    state_ = kStateStartPending;
    LogEvent("Serviço iniciando");
    SetServiceStatus(kStateStartPending);
    exitCode_ = 0;
    Run();
    SetServiceStatus(kStateStopped);
    LogEvent("Serviço parado");
}

void ServiceModule::Handler(int control) {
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
            LogEvent("Bad service request");
            break;
    }
}

void ServiceModule::Run() {
    LogEvent("Servico iniciando");
    StartManager();
    LogEvent("Servico iniciado");
    if (serviceMode_) SetServiceStatus(kStateRunning);
    platform::MainLoop::Run();
    // The loop ends on a stop signal of the service manager (or of a user), or on StopServer.
    if (serviceMode_) Handler(kControlStop);
    StopManager();
}

void ServiceModule::StartManager() {
    manager_.Init(baseDirectory_.c_str());
}

void ServiceModule::StopManager() {
    LogEvent("Parando");
    manager_.Stop();
    LogEvent("Parado");
}

void ServiceModule::LogEvent(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Under the service manager the standard output is the service's log.
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void ServiceModule::SetServiceStatus(int state) {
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

void ServiceModule::SetAutoStartMode(bool) {}

int ServiceModule::RegisterServer(bool typeLibrary, bool service) {
    (void)typeLibrary;
    LogEvent("Desinstalando");
    Uninstall();

    platform::Registry registry;
    const std::string path = RegistryPath();
    if (platform::FileSystem::Exists(path) && !registry.Load(path)) {
        LogEvent("Não foi possível abrir registro");
        return kExitFailed;
    }
    registry.CreateKey(kRootKey);
    registry.SetValue(SubKey(), "", kRootKey);
    registry.SetValue(ExeKey(), "AppID", kAppId);

    LogEvent("Abrindo registro %s", kRootKey);
    if (!registry.HasKey(kRootKey)) return kExitFailed;
    LogEvent("Abrindo registro %s", WithoutBraces(kAppId).c_str());
    if (!registry.HasKey(SubKey())) return kExitFailed;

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
    if (!registry.Save(path)) {
        LogEvent("Não foi possível gravar registro %s", path.c_str());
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
    if (platform::FileSystem::Exists(path)) {
        if (registry.Load(path)) {
            registry.DeleteKey(kRootKey);
            const bool saved =
                registry.IsEmpty() ? platform::FileSystem::Remove(path) : registry.Save(path);
            if (!saved) code = kExitFailed;
        } else {
            LogEvent("Não foi possível abrir registro");
            code = kExitFailed;
        }
    }
    if (!Uninstall()) code = kExitFailed;
    return code;
}

bool ServiceModule::IsInstalled() const {
    return platform::FileSystem::Exists(UnitPath());
}

bool ServiceModule::UnitText(std::string& text) const {
    const std::string program = platform::FileSystem::ProgramPath();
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
    text += std::string("Description=") + kServiceDescription + "\n";
    text += "After=network.target\n\n";
    text += "[Service]\n";
    text += "Type=notify\n";
    text += "ExecStart=" + quoted + "\n";
    // A stop ends the manager alone: the consoles it started keep running.
    text += "KillMode=process\n";
    text += "Restart=no\n\n";
    text += "[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return true;
}

bool ServiceModule::Install() {
    if (IsInstalled()) return true;
    const std::string directory = platform::SystemService::UnitDirectory();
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
    if (platform::SystemService::ManagerRunning()) {
        platform::SystemService::Control({"daemon-reload"});
        if (platform::SystemService::Control({"enable", kUnitName}) != 0) {
            platform::MessageBox::Show("Serviço não pôde ser instalado");
            return false;
        }
    }
    return true;
}

bool ServiceModule::Uninstall() {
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
