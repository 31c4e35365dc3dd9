/*
 * Runs the manager process: a single MultiSiteManager, reachable through GetInstance, owns the
 * site table (settings, sites, groups and states), the console launcher, a supervisor, a worker
 * pool and the XML-RPC and web servers. Most methods forward to the table or the launcher. The
 * class itself orders startup in Init and shutdown in Stop, and sequences removal: the table marks
 * the site, the launcher waits out any start and the console's end, and the table then completes
 * or cancels the removal. Removals run on a worker record their outcome in removals_, which
 * RemovalOf reads.
 */
#include "Manager/MultiSiteManager.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "Platform/FileSystem.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialPort.h"
#include "RTOS/DebugPrint.h"
#include "Util/LogLimiter.h"

namespace {

// The version probe runs the console with this record.
constexpr const char* kVersionProbeName = "nono";

// Blocks the calling thread.
void Pause(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How long a console had to end, as a refused removal says it: whole seconds as "10 s".
std::string EndWaitText() {
    // For example 10000 ms gives "10 s" and 2500 ms gives "2500 ms".
    const unsigned ms = ConsoleLauncher::ConsoleEndWaitMs();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

// Atomic so that other threads calling GetInstance see the pointer the constructor stores; only
// the most recently constructed manager is tracked.
std::atomic<MultiSiteManager*> MultiSiteManager::instance_{nullptr};

// The launcher and the supervisor keep references to the same table, worker pool and stopping
// flag. Members are built in declaration order, so table_, workers_ and stopping_ must be declared
// before launcher_ and supervisor_.
MultiSiteManager::MultiSiteManager()
    : launcher_(table_, workers_, stopping_),
      supervisor_(table_, launcher_, workers_, stopping_),
      logFlusher_(LogLimiter::Shared()) {
    instance_.store(this);
    rpcServer_ = std::make_unique<RpcServer>();
    webServer_ = std::make_unique<WebServer>();
}

MultiSiteManager::~MultiSiteManager() {
    MultiSiteManager* self = this;
    // The pointer is cleared only if it still names this object, so destroying one manager cannot
    // erase another manager registered after it.
    instance_.compare_exchange_strong(self, nullptr);
}

MultiSiteManager* MultiSiteManager::GetInstance() {
    return instance_.load();
}

bool MultiSiteManager::IsStopping() const {
    return stopping_.IsSet();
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
    // The log flusher starts first, so lines logged during setup are flushed; Stop stops it last.
    logFlusher_.Start();
    SetBaseDirectory(baseDirectory);

    DebugPrintf("Init:CreateDirectory\n");
    platform::FileSystem::CreatePath(GetInstancesRoot().c_str());

    DebugPrintf("Init:LoadConfig\n");
    // Leftover temporary files are removed before the configuration is read.
    RemoveStaleTemporaryFiles();
    LoadConfig();

    DebugPrintf("Init:VerifyInitiatedOrvos\n");
    // Every known site is recorded OFF before any status poll starts, so states start from OFF and
    // only the polls' answers raise them.
    VerifyInitiatedOrvos();

    DebugPrintf("Init:InitXmlRpcServer\n");
    // A failed server start returns false at once, before the default site, automatic start,
    // version probe and supervisor; the RPC server must start before the web server is tried.
    if (!InitXmlRpcServer()) return false;

    DebugPrintf("Init:InitWebServer\n");
    if (!InitWebServer()) return false;

    Pause(ConsoleLauncher::StartPauseMs());

    DebugPrintf("Init:InitOrvo\n");
    InitOrvo();

    DebugPrintf("Init:Finalizado\n");

    // The version probe launches a console in version mode with a record that has only a name set.
    InstanceRecord probe;
    probe.name = kVersionProbeName;
    LaunchOrvoConsole(probe, true);

    // Started last, after the consoles are launched; StartSupervisor clears stopping_ first.
    StartSupervisor();
    return true;
}

void MultiSiteManager::Stop() {
    // stopping_ is set first so that the launcher and supervisor sharing it see the shutdown
    // during the pause; workers are joined only after both servers have stopped.
    stopping_.Set();
    Pause(ConsoleLauncher::StopPauseMs());
    StopXmlRpcServer();
    StopWebServer();
    JoinWorkers();
    logFlusher_.Stop();
}

void MultiSiteManager::VerifyInitiatedOrvos() {
    // The loops run over a copy of the table.
    InstanceTable instances;
    GetInstanceTable(instances);
    for (const auto& [id, record] : instances)
        UpdateStatus(id, INSTANCE_STATE_OFF, 0);
    for (const auto& [id, record] : instances)
        launcher_.StartStatusPollThread(id, record.rpcPort);
}

void MultiSiteManager::InitOrvo() {
    // Only an empty table gets the default site, named with the prefix followed by 0 and given the
    // default id and port.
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

bool MultiSiteManager::SetOrvoStatus(std::uint16_t id, int running, int linkUp,
                                     std::int32_t processId) {
    // Only the low byte of each flag counts: running 0x100 reads as not running, 0x101 as running.
    const bool isRunning = (running & 0xFF) != 0;
    const bool isLinkUp = (linkUp & 0xFF) != 0;
    // Not running gives OFF whatever the link; running gives ON with the link up and HALF without
    // it.
    const std::uint16_t state =
        !isRunning ? INSTANCE_STATE_OFF : (isLinkUp ? INSTANCE_STATE_ON : INSTANCE_STATE_HALF);
    if (table_.SetOrvoStatus(id, state, processId)) return true;
    InstanceRecord record;
    // When the table refuses the report, the lookup tells an unknown id (a rate-limited log line)
    // apart from a known site whose report the table did not take.
    if (!table_.FindOrvo(id, record)) {
        LimitedLogLine("SetOrvoStatus unknown site", LogLevel::Notice,
                       "SetOrvoStatus recusado: id: nenhum site tem o id %d", static_cast<int>(id));
    } else {
        LogLine(LogLevel::Notice,
                "SetOrvoStatus: o processo %lld parou, mas o site %s (%d) roda em outro; o site "
                "segue como est\xE1",
                static_cast<long long>(processId < 0 ? -std::int64_t{processId} : processId),
                record.name.c_str(), static_cast<int>(id));
    }
    return false;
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
    // BeginRemoval refuses at once or marks the site; each later refusal calls CancelRemoval, so
    // the mark never outlives this call.
    if (!table_.BeginRemoval(id, record, why)) return 0;
    // A start under way ends once the console it launched has answered (and then stops it, as the
    // removal asked) or has ended; the removal waits for that as long as for a console's end.
    if (!launcher_.AwaitStart(id)) {
        table_.CancelRemoval(id);
        SiteTable::Refuse(
            why,
            SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                  "o site " + std::to_string(id) +
                                      " est\xE1 sendo iniciado e seu console n\xE3o respondeu em " +
                                      EndWaitText() +
                                      "; ser\xE1 parado assim que responder, e o site n\xE3o foi "
                                      "removido"),
            "RemoveOrvo");
        return 0;
    }
    // No lock while the console is asked to stop and awaited: its calls and reports go on.
    if (!launcher_.StopConsoleAndWait(record)) {
        table_.CancelRemoval(id);
        SiteTable::Refuse(
            why,
            SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                  "o console do site " + std::to_string(id) + " n\xE3o parou em " +
                                      EndWaitText() + "; o site n\xE3o foi removido"),
            "RemoveOrvo");
        return 0;
    }
    // EndRemoval gives the final result.
    return table_.EndRemoval(id, why);
}

int MultiSiteManager::BeginRemoveOrvo(std::uint16_t id, SettingsCheck::Result* why) {
    // Checked on the caller's thread, so plain refusals reach the page at once and no worker is
    // started.
    if (const SettingsCheck::Result refusal = table_.CheckRemoval(id); !refusal.Ok()) {
        SiteTable::Refuse(why, refusal, "RemoveOrvo");
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(removalsLock_);
        // Marked running before the worker is handed the job, so RemovalOf never reads kNoRemoval
        // between acceptance and completion; a new request for the same id overwrites the previous
        // entry.
        removals_[id] = {kRemovalRunning, SettingsCheck::Result()};
    }
    const bool begun = RunAside([this, id] {
        // The worker runs the blocking RemoveOrvo and stores done or refused with the refusal; the
        // entry is never erased afterwards, so RemovalOf keeps reporting the last outcome.
        SettingsCheck::Result refused;
        const bool removed = RemoveOrvo(id, &refused) == 1;
        std::lock_guard<std::mutex> guard(removalsLock_);
        removals_[id] = {removed ? kRemovalDone : kRemovalRefused, refused};
    });
    // When the pool does not take the work, the mark is erased and 0 is returned with nothing
    // written to why.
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
    // why is also filled for a running or finished removal, with the Result stored for it.
    if (why != nullptr) *why = it->second.second;
    return it->second.first;
}

bool MultiSiteManager::ChangeOrvo(const InstanceRecord& record, SettingsCheck::Result* why) {
    // A running console keeps the port it was started with and works in its directory: while
    // it runs (or is being started) neither its port nor its name changes. Whether it runs is
    // asked before the table is locked.
    InstanceRecord stored;
    // The lookup's result is not checked: when stored.id stays 0, moves is false and no console is
    // asked.
    table_.FindOrvo(record.id, stored);
    const bool moves =
        stored.id != 0 && (stored.rpcPort != record.rpcPort || !(stored.name == record.name));
    std::int32_t processId = 0;
    // The console is asked only when the port or name would change, and at the stored port, the
    // one a running console uses; the table then decides using stored and answered.
    const bool answered = moves && VerifyOrvoStatus(stored.rpcPort, processId) != 0;
    return table_.ChangeOrvo(record, stored, answered, why);
}

void MultiSiteManager::DeleteDirectoryTree(const char* path) {
    // A null or empty path returns without touching the file system.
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

int MultiSiteManager::AddGroup(const char* name, SettingsCheck::Result* why) {
    return table_.AddGroup(name, why);
}

int MultiSiteManager::RenameGroup(std::uint8_t id, const char* name, SettingsCheck::Result* why) {
    return table_.RenameGroup(id, name, why);
}

int MultiSiteManager::RemoveGroup(std::uint8_t id) {
    return table_.RemoveGroup(id);
}

// ---- versions and serial ports ----

void MultiSiteManager::GetSerialPorts(BString& out) const {
    out = "";
    BString name;
    // Probes COM1 up to kMaxSerialPortNumber in order and joins the serial ports with ';', for
    // example "COM1;COM3"; when none is found out stays empty.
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
    // A null text is stored as empty.
    BString version(text == nullptr ? "" : text);
    version.Replace("V", "");
    std::lock_guard<std::mutex> guard(versionLock_);
    consoleVersion_ = version;
}

// ---- starting and stopping consoles ----

BString MultiSiteManager::GetConsoleProgram() const {
    return launcher_.GetConsoleProgram();
}

bool MultiSiteManager::StartOrvo(std::uint16_t id) {
    InstanceRecord record;
    std::uint64_t begun = 0;
    // begun is filled by BeginStart and handed to FinishStart or StartMarked, which close the
    // start this call marked.
    const SiteTable::StartMark mark = table_.BeginStart(id, record, 0, &begun);
    // kResumed: a start already under way continues, and the stop requested meanwhile no longer
    // applies.
    if (mark == SiteTable::StartMark::kResumed) {
        LogLine(LogLevel::Notice,
                "StartOrvo: o site %d segue sendo iniciado; a parada pedida antes fica sem efeito",
                static_cast<int>(id));
        return true;
    }
    if (mark != SiteTable::StartMark::kBegun) {
        SiteTable::Refuse(nullptr, SiteTable::StartRefusal(id, mark), "StartOrvo");
        return false;
    }
    // A site recorded running is not started again, unless it is being stopped: its start then
    // waits for the stop's end.
    if (!table_.IsBeingStopped(id) && table_.IsOrvoRunning(id) != 0) {
        // A site already running closes its start mark and counts as started without another
        // launch.
        launcher_.FinishStart(id, begun);
        return true;
    }
    return launcher_.StartMarked(id, begun);
}

bool MultiSiteManager::IsBeingStarted(std::uint16_t id) const {
    return table_.IsBeingStarted(id);
}

bool MultiSiteManager::IsBeingStopped(std::uint16_t id) const {
    return table_.IsBeingStopped(id);
}

void MultiSiteManager::StartOrvoInstance(const InstanceRecord& record) {
    StartOrvo(record.id);
}

bool MultiSiteManager::StopOrvo(std::uint16_t id) {
    InstanceRecord record;
    // Each of the three marks is handled; kHandedToStart means the start under way will stop its
    // console once the console answers, so true is returned without stopping anything now.
    switch (table_.BeginStop(id, record)) {
        case SiteTable::StopMark::kUnknown:
            SiteTable::Refuse(nullptr,
                              SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                                    "nenhum site tem o id " + std::to_string(id)),
                              "StopOrvo");
            return false;
        case SiteTable::StopMark::kHandedToStart:
            LogLine(LogLevel::Notice,
                    "StopOrvo: o site %d est\xE1 sendo iniciado; seu console ser\xE1 parado assim "
                    "que responder",
                    static_cast<int>(id));
            return true;
        case SiteTable::StopMark::kBegun:
            break;
    }
    // StopMarked works with the record BeginStop filled in.
    return launcher_.StopMarked(record);
}

void MultiSiteManager::StopOrvoInstance(const InstanceRecord& record) {
    // Run on a worker so the caller does not block on the console's end; the result is discarded,
    // and when the pool does not take the job, no stop is attempted.
    RunAside([this, id = record.id] { StopOrvo(id); });
}

bool MultiSiteManager::StartAllOrvos(int group) {
    return launcher_.StartAllOrvos(group);
}

bool MultiSiteManager::StopAllOrvos(int group) {
    return launcher_.StopAllOrvos(group);
}

void MultiSiteManager::LaunchOrvoConsole(const InstanceRecord& record, bool versionMode) {
    launcher_.LaunchOrvoConsole(record, versionMode);
}

int MultiSiteManager::VerifyOrvoStatus(std::uint16_t port, std::int32_t& processId) {
    return launcher_.VerifyOrvoStatus(port, processId);
}

void MultiSiteManager::StartSupervisor() {
    // Clearing the flag lets the supervisor run again even after an earlier Stop set it.
    stopping_.Clear();
    supervisor_.Start();
}

void MultiSiteManager::SetSupervisorTimes(unsigned pauseMs, std::time_t staleSeconds) {
    supervisor_.SetTimes(pauseMs, staleSeconds);
}

bool MultiSiteManager::RunAside(std::function<void()> work) {
    // False means the work was not run.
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
    // The web server is given the base directory.
    return webServer_->Start(GetBaseDirectory().c_str());
}

void MultiSiteManager::StopWebServer() {
    webServer_->Stop();
}
