#include "Manager/MultiSiteManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "Manager/Sha1Hash.h"
#include "Manager/XmlDocument.h"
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

// The administrator password of a manager without a configuration file is a build setting.
#ifndef ORVO_DEFAULT_ADMIN_PASSWORD
#error "ORVO_DEFAULT_ADMIN_PASSWORD must be set by the build"
#endif

namespace {

constexpr const char* kDefaultAdminPassword = ORVO_DEFAULT_ADMIN_PASSWORD;

// Element names of the configuration file.
constexpr const char* kXmlRpcPort = "XmlRpcPort";
constexpr const char* kHttpServerPort = "HttpServerPort";
constexpr const char* kPasswordEncrypted = "PasswordEncrypted";
constexpr const char* kAutoStartOrvo = "AutoStartOrvo";
constexpr const char* kGrupos = "Grupos";
constexpr const char* kGrupo = "Grupo";
constexpr const char* kId = "Id";
constexpr const char* kName = "Name";
constexpr const char* kOrvoInstances = "OrvoInstances";
constexpr const char* kOrvo = "Orvo";
constexpr const char* kIdentity = "Identity";
constexpr const char* kGrupoId = "GrupoId";

// The most pauses a status poll makes, however short they are.
constexpr std::uint64_t kMaxPollPauses = 1000000;

// The version probe runs the console with this record.
constexpr const char* kVersionProbeName = "nono";

void Pause(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool NameIs(const XmlNode* node, const char* name) {
    return node != nullptr && node->GetType() == XmlNode::kElement && node->GetName() != nullptr &&
           std::strcmp(node->GetName(), name) == 0;
}

// The element's text, or null when it holds no text node (only elements).
const char* TextOf(const XmlNode* element) {
    if (element == nullptr) return nullptr;
    int missing = 0;
    const char* text = element->GetText(&missing);
    return missing != 0 ? nullptr : text;
}

}  // namespace

std::atomic<MultiSiteManager*> MultiSiteManager::instance_{nullptr};
std::atomic<unsigned> MultiSiteManager::startPauseMs_{kStartPauseMs};
std::atomic<unsigned> MultiSiteManager::stopPauseMs_{kStopPauseMs};
std::atomic<unsigned> MultiSiteManager::pollPauseMs_{kPollPauseMs};
std::atomic<int> MultiSiteManager::pollTries_{kPollTries};
std::atomic<unsigned> MultiSiteManager::stopAllPauseMs_{kStopAllPauseMs};

void MultiSiteManager::SetPauses(unsigned pauseMs, unsigned pollSpanMs) {
    startPauseMs_.store(pauseMs);
    stopPauseMs_.store(pauseMs);
    stopAllPauseMs_.store(pauseMs);
    pollPauseMs_.store(pauseMs);
    // The first try comes at once, every other one after a pause.
    const std::uint64_t pauses =
        pauseMs == 0 ? kPollTries - 1 : (std::uint64_t{pollSpanMs} + pauseMs - 1) / pauseMs;
    pollTries_.store(static_cast<int>(std::min<std::uint64_t>(pauses, kMaxPollPauses)) + 1);
}

MultiSiteManager::MultiSiteManager() {
    lock_.Create(1, 1);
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
    TableLock guard(lock_);
    baseDirectory_ = baseDirectory;
    if (baseDirectory_.IsEmpty() || baseDirectory_[baseDirectory_.Length() - 1] != '/') {
        baseDirectory_ += '/';
    }
    instancesRoot_.Format("%s%s", baseDirectory_.c_str(), kInstancesDirectory);
}

BString MultiSiteManager::GetBaseDirectory() const {
    TableLock guard(lock_);
    return baseDirectory_;
}

BString MultiSiteManager::GetInstancesRoot() const {
    TableLock guard(lock_);
    return instancesRoot_;
}

BString MultiSiteManager::GetConfigPath() const {
    TableLock guard(lock_);
    BString path = baseDirectory_;
    path += kConfigFileName;
    return path;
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

    Pause(startPauseMs_.load());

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
    Pause(stopPauseMs_.load());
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
    bool empty;
    {
        TableLock guard(lock_);
        empty = instances_.empty();
    }
    if (empty) {
        InstanceRecord record;
        record.name.Format("%s%d", kDefaultInstancePrefix, 0);
        record.id = kDefaultInstanceId;
        record.rpcPort = kDefaultInstancePort;
        record.groupId = kDefaultGroupId;
        {
            // A file may lack the default group: the site then goes to the first group there is.
            TableLock guard(lock_);
            if (groups_.count(kDefaultGroupId) == 0 && !groups_.empty()) {
                record.groupId = groups_.begin()->first;
            }
        }
        AddOrvo(record);
    }
    if (GetAutoStart() != 0) StartAllOrvos(-1);
}

// ---- the configuration file ----

void MultiSiteManager::LoadConfig() {
    BString digest;
    EncryptPassword(digest, kDefaultAdminPassword);
    std::uint16_t httpPort = kDefaultHttpServerPort;
    std::uint16_t rpcPort = kDefaultXmlRpcPort;
    int autoStart = 0;
    InstanceTable instances;
    GroupTable groups;

    const BString path = GetConfigPath();
    XmlDocument document;
    const bool exists = platform::FileSystem::Exists(path.c_str());
    const int parsed = document.LoadFile(path.c_str());
    XmlNode* root = parsed != 0 ? document.GetRootElement() : nullptr;
    if (!NameIs(root, kRootElement)) root = nullptr;
    if (root == nullptr && exists) {
        LogLine(LogLevel::Warning, "LoadConfig: %s ilegivel, valores padrao", path.c_str());
    }

    if (root != nullptr) {
        if (const XmlNode* e = root->FindChildElement(kXmlRpcPort); TextOf(e) != nullptr) {
            rpcPort = static_cast<std::uint16_t>(e->GetInt());
        }
        if (const XmlNode* e = root->FindChildElement(kHttpServerPort); TextOf(e) != nullptr) {
            httpPort = static_cast<std::uint16_t>(e->GetInt());
        }
        if (const XmlNode* e = root->FindChildElement(kPasswordEncrypted); TextOf(e) != nullptr) {
            digest = TextOf(e);
        }
        if (const XmlNode* e = root->FindChildElement(kAutoStartOrvo); TextOf(e) != nullptr) {
            autoStart = e->GetBool() ? 1 : 0;
        }

        if (const XmlNode* grupos = root->FindChildElement(kGrupos)) {
            for (std::size_t i = 0; i < grupos->ChildCount(); ++i) {
                const XmlNode* grupo = grupos->ChildAt(i);
                if (!NameIs(grupo, kGrupo)) continue;
                const XmlNode* name = grupo->FindChildElement(kName);
                const XmlNode* id = grupo->FindChildElement(kId);
                if (TextOf(name) == nullptr || TextOf(id) == nullptr) continue;
                groups.emplace(static_cast<std::uint16_t>(id->GetInt()), BString(TextOf(name)));
            }
        }

        if (const XmlNode* orvos = root->FindChildElement(kOrvoInstances)) {
            for (std::size_t i = 0; i < orvos->ChildCount(); ++i) {
                const XmlNode* orvo = orvos->ChildAt(i);
                if (!NameIs(orvo, kOrvo)) continue;
                InstanceRecord record;
                bool usable = true;
                if (const XmlNode* e = orvo->FindChildElement(kName)) {
                    usable = usable && TextOf(e) != nullptr;
                    if (usable) record.name = TextOf(e);
                }
                if (const XmlNode* e = orvo->FindChildElement(kXmlRpcPort)) {
                    usable = usable && TextOf(e) != nullptr;
                    record.rpcPort = static_cast<std::uint16_t>(e->GetInt());
                }
                if (const XmlNode* e = orvo->FindChildElement(kIdentity)) {
                    usable = usable && TextOf(e) != nullptr;
                    record.id = static_cast<std::uint16_t>(e->GetInt());
                }
                if (const XmlNode* e = orvo->FindChildElement(kGrupoId)) {
                    usable = usable && TextOf(e) != nullptr;
                    record.groupId = static_cast<std::uint16_t>(e->GetInt());
                }
                if (!usable) continue;
                // The name becomes a directory and a console argument: a name that could reach
                // outside the instances root or break the command line is not taken.
                if (!record.name.IsEmpty() &&
                    !SettingsCheck::CheckStoredSiteName(record.name.c_str()).Ok()) {
                    DebugPrintf("LoadConfig: instancia %d com nome invalido ignorada\n",
                                static_cast<int>(record.id));
                    continue;
                }
                instances.emplace(record.id, record);
            }
        }
    }

    if (groups.empty()) groups.emplace(kDefaultGroupId, BString(kDefaultGroupName));

    TableLock guard(lock_);
    passwordDigest_ = digest;
    httpServerPort_ = httpPort;
    xmlRpcPort_ = rpcPort;
    autoStart_ = autoStart;
    instances_ = std::move(instances);
    groups_ = std::move(groups);
}

int MultiSiteManager::RemoveStaleTemporaryFiles() {
    const BString path = GetConfigPath();
    const int removed = platform::FileSystem::RemoveStaleReplacements(path.c_str());
    if (removed > 0) {
        DebugPrintf("Init: %d arquivo(s) temporario(s) de %s removido(s)\n", removed, path.c_str());
    }
    return removed;
}

bool MultiSiteManager::SaveConfig() {
    TableLock guard(lock_);
    return SaveConfigLocked();
}

// Builds the document from the settings and tables and replaces the file. The caller holds the
// lock, so saves never interleave and each one writes one consistent state.
bool MultiSiteManager::SaveConfigLocked() {
    const std::string start =
        std::string(XmlDocument::kDeclaration) + "<" + kRootElement + "></" + kRootElement + ">";
    XmlDocument document;
    document.LoadBuffer(start.data(), start.size());
    XmlNode* root = document.GetRootElement();
    if (root == nullptr) return false;

    root->AddIntElement(kXmlRpcPort, xmlRpcPort_);
    root->AddIntElement(kHttpServerPort, httpServerPort_);
    root->AddTextElement(kPasswordEncrypted, passwordDigest_.c_str());
    root->AddBoolElement(kAutoStartOrvo, autoStart_ != 0);
    XmlNode* grupos = root->AddElement(kGrupos);
    for (const auto& [id, name] : groups_) {
        XmlNode* grupo = grupos->AddElement(kGrupo);
        grupo->AddIntElement(kId, id);
        grupo->AddTextElement(kName, name.c_str());
    }
    XmlNode* orvos = root->AddElement(kOrvoInstances);
    for (const auto& [id, record] : instances_) {
        XmlNode* orvo = orvos->AddElement(kOrvo);
        orvo->AddIntElement(kIdentity, record.id);
        orvo->AddTextElement(kName, record.name.c_str());
        orvo->AddIntElement(kXmlRpcPort, record.rpcPort);
        orvo->AddIntElement(kGrupoId, record.groupId);
    }

    BString path = baseDirectory_;
    path += kConfigFileName;
    if (document.SaveFile(path.c_str()) == 0) {
        LogLine(LogLevel::Warning, "SaveConfig: nao foi possivel gravar %s", path.c_str());
        return false;
    }
    return true;
}

template <typename Undo>
bool MultiSiteManager::CommitLocked(Undo undo, SettingsCheck::Result* why) {
    if (SaveConfigLocked()) return true;
    undo();
    if (why != nullptr) {
        *why = SettingsCheck::Refuse(SettingsCheck::kConfigFile,
                                     "could not be written; nothing was changed");
    }
    return false;
}

void MultiSiteManager::Refuse(SettingsCheck::Result* why, const SettingsCheck::Result& result,
                              const char* operation) {
    LogLine(LogLevel::Notice, "%s recusado: %s", operation, result.Text().c_str());
    if (why != nullptr) *why = result;
}

// ---- settings ----

void MultiSiteManager::EncryptPassword(BString& out, const char* text) {
    if (text == nullptr) text = "";
    Sha1Hash hash;
    hash.Update(text, std::strlen(text));
    hash.Final();
    hash.ReportHash(out, Sha1Hash::kHexPlain);
}

bool MultiSiteManager::SetAdminPassword(const char* text, SettingsCheck::Result* why) {
    // The refusal names no password: only the rule it broke.
    if (const SettingsCheck::Result check = SettingsCheck::CheckAdminPassword(text); !check.Ok()) {
        Refuse(why, check, "SetAdminPassword");
        return false;
    }
    BString digest;
    EncryptPassword(digest, text);
    TableLock guard(lock_);
    const BString previous = passwordDigest_;
    passwordDigest_ = digest;
    return CommitLocked([&] { passwordDigest_ = previous; }, why);
}

void MultiSiteManager::GetPasswordEncrypted(BString& out) const {
    TableLock guard(lock_);
    out = passwordDigest_;
}

BString MultiSiteManager::PasswordEncrypted() const {
    TableLock guard(lock_);
    return passwordDigest_;
}

std::uint16_t MultiSiteManager::GetXmlRpcPort() const {
    TableLock guard(lock_);
    return xmlRpcPort_;
}

std::uint16_t MultiSiteManager::GetHttpServerPort() const {
    TableLock guard(lock_);
    return httpServerPort_;
}

int MultiSiteManager::GetAutoStart() const {
    TableLock guard(lock_);
    return autoStart_;
}

bool MultiSiteManager::SetRpcServerPort(std::uint16_t port, SettingsCheck::Result* why) {
    TableLock guard(lock_);
    const SettingsCheck::Result check = SettingsCheck::CheckManagerPorts(
        port, httpServerPort_, instances_, SettingsCheck::kManagerRpcPort);
    if (!check.Ok()) {
        Refuse(why, check, "SetRpcServerPort");
        return false;
    }
    const std::uint16_t previous = xmlRpcPort_;
    xmlRpcPort_ = port;
    return CommitLocked([&] { xmlRpcPort_ = previous; }, why);
}

bool MultiSiteManager::SetWebServerPort(std::uint16_t port, SettingsCheck::Result* why) {
    TableLock guard(lock_);
    const SettingsCheck::Result check = SettingsCheck::CheckManagerPorts(
        xmlRpcPort_, port, instances_, SettingsCheck::kManagerWebPort);
    if (!check.Ok()) {
        Refuse(why, check, "SetWebServerPort");
        return false;
    }
    const std::uint16_t previous = httpServerPort_;
    httpServerPort_ = port;
    return CommitLocked([&] { httpServerPort_ = previous; }, why);
}

bool MultiSiteManager::SetAutoStart(int autoStart, SettingsCheck::Result* why) {
    TableLock guard(lock_);
    const int previous = autoStart_;
    autoStart_ = autoStart != 0 ? 1 : 0;
    return CommitLocked([&] { autoStart_ = previous; }, why);
}

bool MultiSiteManager::SetConfig(std::uint16_t rpcPort, std::uint16_t webPort, int autoStart,
                                 SettingsCheck::Result* why) {
    TableLock guard(lock_);
    const SettingsCheck::Result check =
        SettingsCheck::CheckManagerPorts(rpcPort, webPort, instances_);
    if (!check.Ok()) {
        Refuse(why, check, "SetConfig");
        return false;
    }
    const std::uint16_t previousRpc = xmlRpcPort_;
    const std::uint16_t previousWeb = httpServerPort_;
    const int previousAuto = autoStart_;
    xmlRpcPort_ = rpcPort;
    httpServerPort_ = webPort;
    autoStart_ = autoStart != 0 ? 1 : 0;
    return CommitLocked(
        [&] {
            xmlRpcPort_ = previousRpc;
            httpServerPort_ = previousWeb;
            autoStart_ = previousAuto;
        },
        why);
}

// ---- tables ----

void MultiSiteManager::GetInstanceTable(InstanceTable& out) const {
    TableLock guard(lock_);
    out = instances_;
}

void MultiSiteManager::GetStatusTable(StatusTable& out) const {
    TableLock guard(lock_);
    out = statuses_;
}

void MultiSiteManager::GetGroupTable(GroupTable& out) const {
    TableLock guard(lock_);
    out = groups_;
}

void MultiSiteManager::UpdateStatus(std::uint16_t id, std::uint16_t state, std::int32_t processId) {
    TableLock guard(lock_);
    UpdateStatusLocked(id, state, processId);
}

void MultiSiteManager::UpdateStatusLocked(std::uint16_t id, std::uint16_t state,
                                          std::int32_t processId) {
    const std::time_t now = std::time(nullptr);
    if (auto s = statuses_.find(id); s != statuses_.end()) {
        s->second.state = state;
        s->second.processId = processId;
        s->second.lastUpdate = now;
        if (state != INSTANCE_STATE_OFF) s->second.reason = "";
        return;
    }
    const auto instance = instances_.find(id);
    if (instance == instances_.end()) return;
    StatusRecord record;
    record.name = instance->second.name;
    record.id = id;
    record.state = state;
    record.processId = processId;
    record.lastUpdate = now;
    record.rpcPort = instance->second.rpcPort;
    record.groupId = instance->second.groupId;
    statuses_.emplace(id, std::move(record));
}

void MultiSiteManager::SetOrvoStatus(std::uint16_t id, int running, int linkUp,
                                     std::int32_t processId) {
    const bool isRunning = (running & 0xFF) != 0;
    const bool isLinkUp = (linkUp & 0xFF) != 0;
    const std::uint16_t state =
        !isRunning ? INSTANCE_STATE_OFF : (isLinkUp ? INSTANCE_STATE_ON : INSTANCE_STATE_HALF);
    TableLock guard(lock_);
    UpdateStatusLocked(id, state, processId);
    // A console that reports is up (and answers on its port from now on): its start is over.
    if (isRunning) starting_.erase(id);
}

void MultiSiteManager::SetOrvoStopReason(std::uint16_t id, const char* reason) {
    if (reason == nullptr || reason[0] == '\0') return;
    BString name;
    {
        TableLock guard(lock_);
        const auto s = statuses_.find(id);
        if (s == statuses_.end()) return;
        s->second.reason = reason;
        name = s->second.name;
    }
    LogLine(LogLevel::Warning, "Orvo %s (%d) parou: %s", name.c_str(), static_cast<int>(id),
            reason);
}

int MultiSiteManager::IsOrvoRunning(std::uint16_t id) const {
    TableLock guard(lock_);
    const auto s = statuses_.find(id);
    return s != statuses_.end() && s->second.state != INSTANCE_STATE_OFF ? 1 : 0;
}

// ---- instances ----

void MultiSiteManager::GetOrvoDirectory(BString& out, std::uint16_t id, const char* name) const {
    out = InstanceDirectory(GetInstancesRoot(), id, name);
}

// Instance names are texts of the system (ISO-8859-1); as a directory name they are written the
// way this machine writes file names.
BString MultiSiteManager::InstanceDirectory(const BString& root, std::uint16_t id,
                                            const char* name) {
    BString out;
    out.Format("%s/I_%d_%s", root.c_str(), static_cast<int>(id),
               platform::FileSystem::NameFromText(name == nullptr ? "" : name).c_str());
    return out;
}

bool MultiSiteManager::AddOrvo(const InstanceRecord& record, SettingsCheck::Result* why) {
    TableLock guard(lock_);
    const SettingsCheck::Result check = SettingsCheck::CheckSite(
        record.id, record.rpcPort, record.name.c_str(), record.groupId, SettingsCheck::kAdd,
        instances_, nullptr, xmlRpcPort_, httpServerPort_);
    if (!check.Ok()) {
        Refuse(why, check, "AddOrvo");
        return false;
    }
    const BString directory = InstanceDirectory(instancesRoot_, record.id, record.name.c_str());
    const bool existed = platform::FileSystem::IsDirectory(directory.c_str());
    if (!platform::FileSystem::CreatePath(directory.c_str())) {
        // A console without its directory could keep nothing: the site is not added.
        SettingsCheck::Result refusal = SettingsCheck::Refuse(
            SettingsCheck::kSiteName,
            "the site's directory " + std::string(directory.c_str()) +
                " could not be made: " + platform::FileSystem::LastErrorText());
        refusal.rule = SettingsCheck::kNoDirectory;
        Refuse(why, refusal, "AddOrvo");
        return false;
    }
    instances_.emplace(record.id, record);
    if (!CommitLocked(
            [&] {
                instances_.erase(record.id);
                if (!existed) DeleteDirectoryTree(directory.c_str());
            },
            why)) {
        return false;
    }
    UpdateStatusLocked(record.id, INSTANCE_STATE_OFF, 0);
    return true;
}

int MultiSiteManager::RemoveOrvo(std::uint16_t id, SettingsCheck::Result* why) {
    InstanceRecord record;
    {
        TableLock guard(lock_);
        const auto it = instances_.find(id);
        if (it == instances_.end()) {
            Refuse(why,
                   SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                         "no site has the id " + std::to_string(id)),
                   "RemoveOrvo");
            return 0;
        }
        if (instances_.size() <= 1) {
            Refuse(why,
                   SettingsCheck::Refuse(
                       SettingsCheck::kSiteId,
                       "site " + std::to_string(id) + " is the only site; the last site stays"),
                   "RemoveOrvo");
            return 0;
        }
        if (!removing_.insert(id).second) {
            Refuse(why,
                   SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                         "site " + std::to_string(id) + " is being removed"),
                   "RemoveOrvo");
            return 0;
        }
        record = it->second;
    }

    // No lock while the console is asked to stop and awaited: its calls and reports go on.
    const bool ended = StopConsoleAndWait(record);

    TableLock guard(lock_);
    removing_.erase(id);
    if (!ended) {
        Refuse(why,
               SettingsCheck::Refuse(
                   SettingsCheck::kSiteId,
                   "the console of site " + std::to_string(id) + " did not stop within " +
                       std::to_string(kConsoleEndWaitMs / 1000) + " s; the site was not removed"),
               "RemoveOrvo");
        return 0;
    }
    const auto it = instances_.find(id);
    if (it == instances_.end() || instances_.size() <= 1) {
        Refuse(why,
               SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                     "site " + std::to_string(id) + " changed meanwhile"),
               "RemoveOrvo");
        return 0;
    }
    const InstanceRecord previous = it->second;
    const BString directory = InstanceDirectory(instancesRoot_, id, previous.name.c_str());
    instances_.erase(it);
    if (!CommitLocked([&] { instances_.emplace(id, previous); }, why)) return 0;
    DeleteDirectoryTree(directory.c_str());
    statuses_.erase(id);
    return 1;
}

int MultiSiteManager::BeginRemoveOrvo(std::uint16_t id, SettingsCheck::Result* why) {
    {
        TableLock guard(lock_);
        SettingsCheck::Result refusal;
        if (instances_.count(id) == 0) {
            refusal = SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                            "no site has the id " + std::to_string(id));
        } else if (instances_.size() <= 1) {
            refusal = SettingsCheck::Refuse(
                SettingsCheck::kSiteId,
                "site " + std::to_string(id) + " is the only site; the last site stays");
        } else if (removing_.count(id) != 0) {
            refusal = SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                            "site " + std::to_string(id) + " is being removed");
        }
        if (!refusal.Ok()) {
            Refuse(why, refusal, "RemoveOrvo");
            return 0;
        }
        removals_[id] = {kRemovalRunning, SettingsCheck::Result()};
    }
    const bool begun = RunAside([this, id] {
        SettingsCheck::Result refused;
        const bool removed = RemoveOrvo(id, &refused) == 1;
        TableLock guard(lock_);
        removals_[id] = {removed ? kRemovalDone : kRemovalRefused, refused};
    });
    if (!begun) {
        TableLock guard(lock_);
        removals_.erase(id);
        return 0;
    }
    return 1;
}

MultiSiteManager::Removal MultiSiteManager::RemovalOf(std::uint16_t id,
                                                      SettingsCheck::Result* why) const {
    TableLock guard(lock_);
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
    if (pid == 0) {
        TableLock guard(lock_);
        if (const auto s = statuses_.find(record.id); s != statuses_.end()) {
            pid = s->second.processId > 0 ? s->second.processId : 0;
        }
    }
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
    // asked before the lock is taken.
    InstanceRecord stored;
    {
        TableLock guard(lock_);
        if (const auto it = instances_.find(record.id); it != instances_.end()) stored = it->second;
    }
    const bool moves =
        stored.id != 0 && (stored.rpcPort != record.rpcPort || !(stored.name == record.name));
    std::int32_t processId = 0;
    const bool answered = moves && VerifyOrvoStatus(stored.rpcPort, processId) != 0;

    TableLock guard(lock_);
    const SettingsCheck::Result check = SettingsCheck::CheckSite(
        record.id, record.rpcPort, record.name.c_str(), record.groupId, SettingsCheck::kChange,
        instances_, nullptr, xmlRpcPort_, httpServerPort_);
    if (!check.Ok()) {
        Refuse(why, check, "ChangeOrvo");
        return false;
    }
    const auto it = instances_.find(record.id);
    const InstanceRecord previous = it->second;
    const bool portChanges = previous.rpcPort != record.rpcPort;
    const bool nameChanges = !(previous.name == record.name);
    if ((portChanges || nameChanges) &&
        (answered || starting_.count(record.id) != 0 || !(previous.name == stored.name) ||
         previous.rpcPort != stored.rpcPort)) {
        SettingsCheck::Result refusal = SettingsCheck::Refuse(
            portChanges ? SettingsCheck::kSitePort : SettingsCheck::kSiteName,
            "the console of site " + std::to_string(record.id) + " runs on port " +
                std::to_string(previous.rpcPort) + "; stop it before changing its " +
                (portChanges ? "port" : "name"));
        refusal.rule = SettingsCheck::kSiteRunning;
        refusal.value = previous.rpcPort;
        Refuse(why, refusal, "ChangeOrvo");
        return false;
    }
    const BString from = InstanceDirectory(instancesRoot_, record.id, previous.name.c_str());
    const BString to = InstanceDirectory(instancesRoot_, record.id, record.name.c_str());
    bool renamed = false;
    if (nameChanges && platform::FileSystem::IsDirectory(from.c_str())) {
        renamed = platform::FileSystem::Rename(from.c_str(), to.c_str());
        if (!renamed) {
            SettingsCheck::Result refusal = SettingsCheck::Refuse(
                SettingsCheck::kSiteName,
                "the site's directory " + std::string(from.c_str()) +
                    " could not be renamed: " + platform::FileSystem::LastErrorText());
            refusal.rule = SettingsCheck::kNoDirectory;
            Refuse(why, refusal, "ChangeOrvo");
            return false;
        }
    }
    it->second.rpcPort = record.rpcPort;
    it->second.name = record.name;
    it->second.groupId = record.groupId;
    if (!CommitLocked(
            [&] {
                instances_[record.id] = previous;
                if (renamed) platform::FileSystem::Rename(to.c_str(), from.c_str());
            },
            why)) {
        return false;
    }
    if (auto s = statuses_.find(record.id); s != statuses_.end()) {
        s->second.name = record.name;
        s->second.rpcPort = record.rpcPort;
        s->second.groupId = record.groupId;
    }
    return true;
}

void MultiSiteManager::DeleteDirectoryTree(const char* path) {
    if (path == nullptr || path[0] == '\0') return;
    platform::FileSystem::RemoveTree(path);
}

void MultiSiteManager::GetOrvoDefaultConfig(std::uint16_t& port, std::uint16_t& id) const {
    TableLock guard(lock_);
    std::uint32_t candidate = 1;
    while (candidate <= 0xFFFF && instances_.count(static_cast<std::uint16_t>(candidate)) != 0)
        ++candidate;
    id = candidate <= 0xFFFF ? static_cast<std::uint16_t>(candidate) : 0;
    port = static_cast<std::uint16_t>(kConsolePortBase + id);
}

int MultiSiteManager::FindOrvoByName(const char* name, std::uint16_t& id,
                                     std::uint16_t& port) const {
    if (name == nullptr) return 0;
    TableLock guard(lock_);
    for (const auto& [key, record] : instances_) {
        if (record.name == name) {
            id = record.id;
            port = record.rpcPort;
            return 1;
        }
    }
    return 0;
}

// ---- groups ----

int MultiSiteManager::AddGroup(const char* name) {
    if (!SettingsCheck::CheckGroupName(name).Ok()) return 0;
    TableLock guard(lock_);
    for (const auto& [id, existing] : groups_) {
        if (existing == name) return 0;
    }
    for (std::uint16_t id = 0; id < kMaxGroups; ++id) {
        if (groups_.count(id) == 0) {
            groups_.emplace(id, BString(name));
            return CommitLocked([&] { groups_.erase(id); }, nullptr) ? 1 : 0;
        }
    }
    return 0;
}

int MultiSiteManager::RenameGroup(std::uint8_t id, const char* name) {
    if (!SettingsCheck::CheckGroupName(name).Ok()) return 0;
    TableLock guard(lock_);
    for (const auto& [key, existing] : groups_) {
        if (existing == name) return 0;
    }
    const auto it = groups_.find(id);
    if (it == groups_.end()) return 0;
    const BString previous = it->second;
    it->second = name;
    return CommitLocked([&] { it->second = previous; }, nullptr) ? 1 : 0;
}

int MultiSiteManager::RemoveGroup(std::uint8_t id) {
    TableLock guard(lock_);
    if (groups_.size() == 1) return kGroupRemoved;
    const auto it = groups_.find(id);
    if (it == groups_.end()) return kGroupMissing;
    for (const auto& [key, record] : instances_) {
        if (record.groupId == id) return kGroupInUse;
    }
    const BString previous = it->second;
    groups_.erase(it);
    if (!CommitLocked([&] { groups_.emplace(id, previous); }, nullptr)) return kGroupNotSaved;
    return kGroupRemoved;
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
    TableLock guard(lock_);
    console = consoleVersion_;
}

void MultiSiteManager::SetOrvoConsoleVersion(const char* text) {
    BString version(text == nullptr ? "" : text);
    version.Replace("V", "");
    TableLock guard(lock_);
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
    {
        TableLock guard(lock_);
        const auto it = instances_.find(id);
        if (it == instances_.end() || removing_.count(id) != 0) return false;
        record = it->second;
    }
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
    {
        TableLock guard(lock_);
        const auto it = instances_.find(id);
        if (it == instances_.end()) return false;
        record = it->second;
    }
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
    if (!versionMode) {
        // The site as it is now: a change made since the request was queued is what starts. A
        // site removed (or being removed) since then is not started. From here until the poll
        // that follows the launch has ended, its port and name stay as they are.
        TableLock guard(lock_);
        const auto it = instances_.find(request.id);
        if (it == instances_.end() || removing_.count(request.id) != 0) return;
        record = it->second;
        ++starting_[record.id];
    }
    bool launched = false;
    LaunchConsole(record, versionMode, launched);
    if (!versionMode && !launched) EndStarting(record.id);
}

void MultiSiteManager::EndStarting(std::uint16_t id) {
    TableLock guard(lock_);
    const auto it = starting_.find(id);
    if (it != starting_.end() && --it->second <= 0) starting_.erase(it);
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
        StatusPollThread(id, port, [this, id] { EndStarting(id); });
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
    const int tries = pollTries_.load();
    const unsigned pauseMs = pollPauseMs_.load();
    for (int attempt = 0; attempt < tries && !IsStopping(); ++attempt) {
        if (attempt > 0) PauseUnlessStopping(pauseMs);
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
        PauseUnlessStopping(stopAllPauseMs_.load());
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
