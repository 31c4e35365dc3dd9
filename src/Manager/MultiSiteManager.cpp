#include "Manager/MultiSiteManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "Platform/DebugOutput.h"
#include "Platform/FileSystem.h"
#include "Platform/MainLoop.h"
#include "Platform/Process.h"
#include "Platform/SerialPort.h"
#include "Platform/Socket.h"
#include "Platform/Thread.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcClient.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

// The version probe runs the console with this record.
constexpr const char* kVersionProbeName = "nono";

void Pause(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

std::atomic<MultiSiteManager*> MultiSiteManager::instance_{nullptr};

MultiSiteManager::MultiSiteManager() {
    instance_.store(this);
    rpcServer_ = std::make_unique<RpcServer>();
    webServer_ = std::make_unique<WebServer>();
}

MultiSiteManager::~MultiSiteManager() {
    MultiSiteManager* self = this;
    instance_.compare_exchange_strong(self, nullptr);
}

MultiSiteManager* MultiSiteManager::GetInstance() {
    return instance_.load();
}

bool MultiSiteManager::IsStopping() const {
    return stopping_.load();
}

void MultiSiteManager::SetBaseDirectory(const char* baseDirectory) {
    table_.SetBaseDirectory(baseDirectory);
}

BString MultiSiteManager::GetBaseDirectory() const {
    return table_.GetBaseDirectory();
}

BString MultiSiteManager::GetInstancesRoot() const {
    return table_.GetInstancesRoot();
}

BString MultiSiteManager::GetConfigPath() const {
    return table_.GetConfigPath();
}

bool MultiSiteManager::Init(const char* baseDirectory) {
    SetBaseDirectory(baseDirectory);

    DebugPrintf("Init:CreateDirectory\n");
    platform::FileSystem::CreatePath(GetInstancesRoot().c_str());

    DebugPrintf("Init:LoadConfig\n");
    RemoveStaleTemporaryFiles();
    LoadConfig();

    DebugPrintf("Init:VerifyInitiatedOrvos\n");
    VerifyInitiatedOrvos();

    DebugPrintf("Init:InitXmlRpcServer\n");
    if (!InitXmlRpcServer()) return false;

    DebugPrintf("Init:InitWebServer\n");
    if (!InitWebServer()) return false;

    Pause(kStartPauseMs);

    DebugPrintf("Init:InitOrvo\n");
    InitOrvo();

    DebugPrintf("Init:Finalizado\n");

    InstanceRecord probe;
    probe.name = kVersionProbeName;
    LaunchOrvoConsole(probe, true);

    StartSupervisor();
    return true;
}

void MultiSiteManager::Stop() {
    {
        std::lock_guard<std::mutex> guard(stopLock_);
        stopping_.store(true);
    }
    stopSignal_.notify_all();
    Pause(kStopPauseMs);
    StopXmlRpcServer();
    StopWebServer();
    JoinWorkers();
}

void MultiSiteManager::VerifyInitiatedOrvos() {
    InstanceTable instances;
    GetInstanceTable(instances);
    for (const auto& [id, record] : instances)
        UpdateStatus(id, INSTANCE_STATE_OFF, 0);
    for (const auto& [id, record] : instances)
        StartStatusPollThread(id, record.rpcPort);
}

void MultiSiteManager::InitOrvo() {
    if (table_.IsEmpty()) {
        InstanceRecord record;
        record.name.Format("%s%d", kDefaultInstancePrefix, 0);
        record.id = kDefaultInstanceId;
        record.rpcPort = kDefaultInstancePort;
        // A file may lack the default group: the site then goes to the first group there is.
        record.groupId = table_.DefaultSiteGroup();
        AddOrvo(record);
    }
    if (GetAutoStart() != 0) StartAllOrvos(-1);
}

// ---- the configuration file, settings and tables ----

void MultiSiteManager::LoadConfig() {
    table_.LoadConfig();
}

int MultiSiteManager::RemoveStaleTemporaryFiles() {
    return table_.RemoveStaleTemporaryFiles();
}

bool MultiSiteManager::SaveConfig() {
    return table_.SaveConfig();
}

void MultiSiteManager::EncryptPassword(BString& out, const char* text) {
    MultiSiteConfigFile::EncryptPassword(out, text);
}

bool MultiSiteManager::SetAdminPassword(const char* text, SettingsCheck::Result* why) {
    return table_.SetAdminPassword(text, why);
}

void MultiSiteManager::GetPasswordEncrypted(BString& out) const {
    out = table_.PasswordEncrypted();
}

BString MultiSiteManager::PasswordEncrypted() const {
    return table_.PasswordEncrypted();
}

std::uint16_t MultiSiteManager::GetXmlRpcPort() const {
    return table_.GetXmlRpcPort();
}

std::uint16_t MultiSiteManager::GetHttpServerPort() const {
    return table_.GetHttpServerPort();
}

int MultiSiteManager::GetAutoStart() const {
    return table_.GetAutoStart();
}

bool MultiSiteManager::SetRpcServerPort(std::uint16_t port, SettingsCheck::Result* why) {
    return table_.SetRpcServerPort(port, why);
}

bool MultiSiteManager::SetWebServerPort(std::uint16_t port, SettingsCheck::Result* why) {
    return table_.SetWebServerPort(port, why);
}

bool MultiSiteManager::SetAutoStart(int autoStart, SettingsCheck::Result* why) {
    return table_.SetAutoStart(autoStart, why);
}

bool MultiSiteManager::SetConfig(std::uint16_t rpcPort, std::uint16_t webPort, int autoStart,
                                 SettingsCheck::Result* why) {
    return table_.SetConfig(rpcPort, webPort, autoStart, why);
}

void MultiSiteManager::GetInstanceTable(InstanceTable& out) const {
    table_.GetInstanceTable(out);
}

void MultiSiteManager::GetStatusTable(StatusTable& out) const {
    table_.GetStatusTable(out);
}

void MultiSiteManager::GetGroupTable(GroupTable& out) const {
    table_.GetGroupTable(out);
}

void MultiSiteManager::UpdateStatus(std::uint16_t id, std::uint16_t state, std::int32_t processId) {
    table_.UpdateStatus(id, state, processId);
}

void MultiSiteManager::SetOrvoStatus(std::uint16_t id, int running, int linkUp,
                                     std::int32_t processId) {
    const bool isRunning = (running & 0xFF) != 0;
    const bool isLinkUp = (linkUp & 0xFF) != 0;
    const std::uint16_t state =
        !isRunning ? INSTANCE_STATE_OFF : (isLinkUp ? INSTANCE_STATE_ON : INSTANCE_STATE_HALF);
    table_.SetOrvoStatus(id, state, processId);
}

void MultiSiteManager::SetOrvoStopReason(std::uint16_t id, const char* reason) {
    table_.SetOrvoStopReason(id, reason);
}

int MultiSiteManager::IsOrvoRunning(std::uint16_t id) const {
    return table_.IsOrvoRunning(id);
}

// ---- instances ----

void MultiSiteManager::GetOrvoDirectory(BString& out, std::uint16_t id, const char* name) const {
    table_.GetOrvoDirectory(out, id, name);
}

bool MultiSiteManager::AddOrvo(const InstanceRecord& record, SettingsCheck::Result* why) {
    return table_.AddOrvo(record, why);
}

int MultiSiteManager::RemoveOrvo(std::uint16_t id, SettingsCheck::Result* why) {
    InstanceRecord record;
    if (!table_.BeginRemoval(id, record, why)) return 0;
    // No lock while the console is asked to stop and awaited: its calls and reports go on.
    if (!StopConsoleAndWait(record)) {
        table_.CancelRemoval(id);
        SiteTable::Refuse(
            why,
            SettingsCheck::Refuse(
                SettingsCheck::kSiteId,
                "the console of site " + std::to_string(id) + " did not stop within " +
                    std::to_string(kConsoleEndWaitMs / 1000) + " s; the site was not removed"),
            "RemoveOrvo");
        return 0;
    }
    return table_.EndRemoval(id, why);
}

int MultiSiteManager::BeginRemoveOrvo(std::uint16_t id, SettingsCheck::Result* why) {
    if (const SettingsCheck::Result refusal = table_.CheckRemoval(id); !refusal.Ok()) {
        SiteTable::Refuse(why, refusal, "RemoveOrvo");
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(removalsLock_);
        removals_[id] = {kRemovalRunning, SettingsCheck::Result()};
    }
    const bool begun = RunAside([this, id] {
        SettingsCheck::Result refused;
        const bool removed = RemoveOrvo(id, &refused) == 1;
        std::lock_guard<std::mutex> guard(removalsLock_);
        removals_[id] = {removed ? kRemovalDone : kRemovalRefused, refused};
    });
    if (!begun) {
        std::lock_guard<std::mutex> guard(removalsLock_);
        removals_.erase(id);
        return 0;
    }
    return 1;
}

MultiSiteManager::Removal MultiSiteManager::RemovalOf(std::uint16_t id,
                                                      SettingsCheck::Result* why) const {
    std::lock_guard<std::mutex> guard(removalsLock_);
    const auto it = removals_.find(id);
    if (it == removals_.end()) return kNoRemoval;
    if (why != nullptr) *why = it->second.second;
    return it->second.first;
}

bool MultiSiteManager::StopConsoleAndWait(const InstanceRecord& record) {
    std::int32_t processId = 0;
    if (VerifyOrvoStatus(record.rpcPort, processId) == 0) return true;
    DebugPrintf("RemoveOrvo: parando o console da instancia %d\n", static_cast<int>(record.id));
    StopOrvoThread(record);
    // A console reports its own process id; another number (a stand-in's report of something
    // else) is not waited for beyond its port. A console too busy to answer the first question
    // may still be known by the last id it gave, or give it while it stops.
    std::int32_t pid = processId > 0 ? processId : 0;
    if (pid == 0) pid = table_.LastProcessId(record.id);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kConsoleEndWaitMs);
    for (;;) {
        std::int32_t answered = 0;
        const bool portClosed = VerifyOrvoStatus(record.rpcPort, answered) == 0;
        if (pid == 0 && answered > 0) pid = answered;
        if (portClosed && (pid == 0 || !platform::Process::IsRunning(pid))) return true;
        if (std::chrono::steady_clock::now() >= deadline) break;
        Pause(kConsoleEndPollMs);
    }
    DebugPrintf("RemoveOrvo: o console da instancia %d nao parou\n", static_cast<int>(record.id));
    return false;
}

bool MultiSiteManager::ChangeOrvo(const InstanceRecord& record, SettingsCheck::Result* why) {
    // A running console keeps the port it was started with and works in its directory: while
    // it runs (or is being started) neither its port nor its name changes. Whether it runs is
    // asked before the table is locked.
    InstanceRecord stored;
    table_.FindOrvo(record.id, stored);
    const bool moves =
        stored.id != 0 && (stored.rpcPort != record.rpcPort || !(stored.name == record.name));
    std::int32_t processId = 0;
    const bool answered = moves && VerifyOrvoStatus(stored.rpcPort, processId) != 0;
    return table_.ChangeOrvo(record, stored, answered, why);
}

void MultiSiteManager::DeleteDirectoryTree(const char* path) {
    if (path == nullptr || path[0] == '\0') return;
    platform::FileSystem::RemoveTree(path);
}

void MultiSiteManager::GetOrvoDefaultConfig(std::uint16_t& port, std::uint16_t& id) const {
    table_.GetOrvoDefaultConfig(port, id);
}

int MultiSiteManager::FindOrvoByName(const char* name, std::uint16_t& id,
                                     std::uint16_t& port) const {
    return table_.FindOrvoByName(name, id, port);
}

// ---- groups ----

int MultiSiteManager::AddGroup(const char* name) {
    return table_.AddGroup(name);
}

int MultiSiteManager::RenameGroup(std::uint8_t id, const char* name) {
    return table_.RenameGroup(id, name);
}

int MultiSiteManager::RemoveGroup(std::uint8_t id) {
    return table_.RemoveGroup(id);
}

// ---- versions and serial ports ----

void MultiSiteManager::GetSerialPorts(BString& out) const {
    out = "";
    BString name;
    for (int n = 1; n <= kMaxSerialPortNumber; ++n) {
        name.Format("COM%d", n);
        if (!platform::SerialPort::IsSerialPort(name.c_str())) continue;
        if (!out.IsEmpty()) out += ';';
        out += name;
    }
}

void MultiSiteManager::GetVersions(BString& manager, BString& console) const {
    manager = kManagerVersion;
    std::lock_guard<std::mutex> guard(versionLock_);
    console = consoleVersion_;
}

void MultiSiteManager::SetOrvoConsoleVersion(const char* text) {
    BString version(text == nullptr ? "" : text);
    version.Replace("V", "");
    std::lock_guard<std::mutex> guard(versionLock_);
    consoleVersion_ = version;
}

// ---- starting and stopping consoles ----

BString MultiSiteManager::GetConsoleProgram() const {
    BString program = GetBaseDirectory();
    program += kConsoleProgram;
    return program;
}

bool MultiSiteManager::StartOrvo(std::uint16_t id) {
    InstanceRecord record;
    if (!table_.CanStart(id, record)) return false;
    StartOrvoInstance(record);
    return true;
}

void MultiSiteManager::StartOrvoInstance(const InstanceRecord& record) {
    if (IsOrvoRunning(record.id) != 0) return;
    workers_.Start([this, record] {
        platform::Thread::SetCurrentName("StartOrvo");
        LaunchOrvoConsole(record, false);
    });
}

bool MultiSiteManager::StopOrvo(std::uint16_t id) {
    InstanceRecord record;
    if (!table_.FindOrvo(id, record)) return false;
    return StopConsole(record);
}

bool MultiSiteManager::StopConsole(const InstanceRecord& record) {
    const bool answered = StopOrvoThread(record);
    if (!answered) {
        LogLine(LogLevel::Warning, "StopOrvo: o console de %s (%d) nao respondeu na porta %d",
                record.name.c_str(), static_cast<int>(record.id), static_cast<int>(record.rpcPort));
    }
    return answered;
}

void MultiSiteManager::StopOrvoInstance(const InstanceRecord& record) {
    workers_.Start([this, record] {
        platform::Thread::SetCurrentName("StopOrvo");
        StopOrvoThread(record);
    });
}

void MultiSiteManager::StartAllOrvos(int group) {
    bool expected = false;
    if (!startAllRunning_.compare_exchange_strong(expected, true)) return;
    if (!workers_.Start([this, group] { StartAllOrvosThread(group); })) {
        startAllRunning_.store(false);
    }
}

void MultiSiteManager::StopAllOrvos(int group) {
    bool expected = false;
    if (!stopAllRunning_.compare_exchange_strong(expected, true)) return;
    if (!workers_.Start([this, group] { StopAllOrvosThread(group); })) {
        stopAllRunning_.store(false);
    }
}

void MultiSiteManager::LaunchOrvoConsole(const InstanceRecord& request, bool versionMode) {
    InstanceRecord record = request;
    // The site as it is now: a change made since the request was queued is what starts. A site
    // removed (or being removed) since then is not started. From here until the poll that
    // follows the launch has ended, its port and name stay as they are.
    if (!versionMode && !table_.BeginStart(request.id, record)) return;
    bool launched = false;
    LaunchConsole(record, versionMode, launched);
    if (!versionMode && !launched) table_.EndStart(record.id);
}

void MultiSiteManager::LaunchConsole(const InstanceRecord& record, bool versionMode,
                                     bool& launched) {
    BString directory;
    GetOrvoDirectory(directory, record.id, record.name.c_str());
    const BString program = GetConsoleProgram();
    // Name and directory travel in double quotes, which the console's parser removes; neither
    // may hold one (the name is checked when it is stored, the directory here).
    if (std::strchr(directory.c_str(), '"') != nullptr ||
        std::strchr(record.name.c_str(), '"') != nullptr) {
        DebugPrintf("LaunchOrvoConsole: caminho com aspas, console nao iniciado\n");
        return;
    }

    std::vector<std::string> args;
    args.emplace_back(kConsoleProgram);
    BString arg;
    arg.Format("-name=\"%s\"", record.name.c_str());
    args.emplace_back(arg.c_str());
    arg.Format("-dir=\"%s\"", directory.c_str());
    args.emplace_back(arg.c_str());
    arg.Format("-portRpc=%d", static_cast<int>(record.rpcPort));
    args.emplace_back(arg.c_str());
    arg.Format("-id=%d", static_cast<int>(record.id));
    args.emplace_back(arg.c_str());
    arg.Format("-serverRpcPort=%d", static_cast<int>(GetXmlRpcPort()));
    args.emplace_back(arg.c_str());
    if (versionMode) args.emplace_back("-version=1");
    std::string commandLine;
    for (const std::string& a : args) {
        if (!commandLine.empty()) commandLine += ' ';
        commandLine += a;
    }

    if (!versionMode) {
        // An instance taken from the file may not have its directory yet.
        platform::FileSystem::CreatePath(directory.c_str());
        DebugPrintf("Executing %s %s\n", program.c_str(), commandLine.c_str());
        std::int32_t processId = 0;
        if (VerifyOrvoStatus(record.rpcPort, processId) != 0) return;
        DebugPrintf("Launch  %s %s", program.c_str(), commandLine.c_str());
        platform::DebugOutput::Flush();
    }
    std::string error;
    if (!platform::Process::StartDetached(program.c_str(), args, nullptr, &error)) {
        LogLine(LogLevel::Error, "LaunchOrvoConsole: %s nao iniciado: %s", program.c_str(),
                error.c_str());
        return;
    }
    if (versionMode) return;
    // The start is over once the console answers (from then on it is asked), or once the
    // poll gives up.
    launched = workers_.Start([this, id = record.id, port = record.rpcPort] {
        StatusPollThread(id, port, [this, id] { table_.EndStart(id); });
    });
}

int MultiSiteManager::VerifyOrvoStatus(std::uint16_t port, std::int32_t& processId) {
    int result = 0;
    XmlRpcClient client(platform::Socket::kLoopback, port);
    try {
        XmlRpcValue none;
        XmlRpcValue answer;
        if (client.execute("GetOrvoStatus", none, answer, kStatusTimeoutSeconds)) {
            const XmlRpcValue& reply = answer;
            const int state = reply[0].asInt();
            processId = reply[1].asInt();
            result = state;
        } else {
            const auto state = client.state();
            result = state == XmlRpcClient::NO_CONNECTION || state == XmlRpcClient::WRITE_REQUEST
                         ? 0
                         : -1;
        }
    } catch (const std::exception&) {
        result = 0;
    }
    DebugPrintf("VerifyOrvoStatus: %d : %d\n", static_cast<int>(port), result);
    client.close();
    return result;
}

void MultiSiteManager::StartStatusPollThread(std::uint16_t id, std::uint16_t port) {
    workers_.Start([this, id, port] { StatusPollThread(id, port); });
}

// Asks a console for its state a few times after its start. A console that has only just been
// started may not listen yet: a refused or failed call records OFF and the next try follows.
void MultiSiteManager::StatusPollThread(std::uint16_t id, std::uint16_t port,
                                        const std::function<void()>& answered) {
    platform::Thread::SetCurrentName("StatusPoll");
    XmlRpcClient client(platform::Socket::kLoopback, port);
    int lastState = -1;
    bool told = false;
    for (int attempt = 0; attempt < kPollTries && !IsStopping(); ++attempt) {
        if (attempt > 0) PauseUnlessStopping(kPollPauseMs);
        if (IsStopping()) break;
        try {
            XmlRpcValue none;
            XmlRpcValue answer;
            if (!client.execute("GetOrvoStatus", none, answer, kStatusTimeoutSeconds)) {
                if (lastState != INSTANCE_STATE_OFF) UpdateStatus(id, INSTANCE_STATE_OFF, 0);
                lastState = INSTANCE_STATE_OFF;
                continue;
            }
            const XmlRpcValue& reply = answer;
            const int state = reply[0].asInt();
            const std::int32_t processId = reply[1].asInt();
            if (state != lastState) {
                UpdateStatus(id, static_cast<std::uint16_t>(state), processId);
            }
            lastState = state;
            if (!told && answered) answered();
            told = true;
        } catch (const std::exception&) {
            UpdateStatus(id, INSTANCE_STATE_OFF, 0);
            lastState = INSTANCE_STATE_OFF;
        }
    }
    client.close();
    if (!told && answered) answered();
}

void MultiSiteManager::StartSupervisor() {
    stopping_.store(false);
    workers_.Start([this] { SupervisorThread(); });
}

void MultiSiteManager::SetSupervisorTimes(unsigned pauseMs, std::time_t staleSeconds) {
    supervisorPauseMs_.store(pauseMs);
    staleSeconds_.store(staleSeconds);
}

void MultiSiteManager::SupervisorThread() {
    platform::Thread::SetCurrentName("Supervisor");
    while (!IsStopping()) {
        // One sleep for the whole look period; a stop ends it at once.
        PauseUnlessStopping(kSupervisorTurns * supervisorPauseMs_.load());
        if (IsStopping()) break;
        StatusTable statuses;
        GetStatusTable(statuses);
        const std::time_t now = std::time(nullptr);
        const std::time_t stale = staleSeconds_.load();
        for (const auto& [id, record] : statuses) {
            if (IsStopping()) break;
            if (record.state == INSTANCE_STATE_OFF || now - record.lastUpdate <= stale) {
                continue;
            }
            std::int32_t processId = 0;
            const int state = VerifyOrvoStatus(record.rpcPort, processId);
            if (state <= 0) {
                UpdateStatus(id, INSTANCE_STATE_OFF, 0);
            } else {
                UpdateStatus(id, static_cast<std::uint16_t>(state), processId);
            }
        }
    }
}

bool MultiSiteManager::StopOrvoThread(const InstanceRecord& record) {
    XmlRpcClient client(platform::Socket::kLoopback, record.rpcPort);
    bool answered = false;
    try {
        XmlRpcValue none;
        XmlRpcValue answer;
        answered =
            client.execute("StopOrvo", none, answer, kStopTimeoutSeconds) && !client.isFault();
    } catch (const std::exception&) {
    }
    client.close();
    return answered;
}

void MultiSiteManager::StartAllOrvosThread(int group) {
    platform::Thread::SetCurrentName("StartAllOrvos");
    InstanceTable instances;
    GetInstanceTable(instances);
    for (const auto& [id, record] : instances) {
        if (IsStopping()) break;
        if (group != -1 && record.groupId != group) continue;
        std::int32_t processId = 0;
        if (VerifyOrvoStatus(record.rpcPort, processId) <= 0) LaunchOrvoConsole(record, false);
    }
    startAllRunning_.store(false);
}

void MultiSiteManager::StopAllOrvosThread(int group) {
    platform::Thread::SetCurrentName("StopAllOrvos");
    InstanceTable instances;
    GetInstanceTable(instances);
    for (const auto& [id, record] : instances) {
        if (IsStopping()) break;
        if (group != -1 && record.groupId != group) continue;
        StopOrvoThread(record);
        PauseUnlessStopping(kStopAllPauseMs);
    }
    stopAllRunning_.store(false);
}

void MultiSiteManager::PauseUnlessStopping(unsigned ms) const {
    std::unique_lock<std::mutex> lock(stopLock_);
    stopSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return IsStopping(); });
}

bool MultiSiteManager::RunAside(std::function<void()> work) {
    return workers_.Start(std::move(work));
}

void MultiSiteManager::JoinWorkers() {
    workers_.JoinAll();
}

// ---- steps carried out by the servers ----

bool MultiSiteManager::InitXmlRpcServer() {
    return rpcServer_->Start();
}

void MultiSiteManager::StopXmlRpcServer() {
    rpcServer_->Stop();
}

void MultiSiteManager::PostQuitToServiceThread() {
    platform::MainLoop::Quit();
}

bool MultiSiteManager::InitWebServer() {
    return webServer_->Start(GetBaseDirectory().c_str());
}

void MultiSiteManager::StopWebServer() {
    webServer_->Stop();
}
