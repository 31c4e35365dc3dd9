#include "Manager/MultiSiteManager.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "Manager/Sha1Hash.h"
#include "Manager/XmlDocument.h"
#include "Platform/FileSystem.h"
#include "RTOS/DebugPrint.h"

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
std::atomic<bool> MultiSiteManager::stopping_{false};

MultiSiteManager::MultiSiteManager() {
    lock_.Create(1, 1);
    instance_.store(this);
}

MultiSiteManager::~MultiSiteManager() {
    MultiSiteManager* self = this;
    instance_.compare_exchange_strong(self, nullptr);
}

MultiSiteManager* MultiSiteManager::GetInstance() {
    return instance_.load();
}

bool MultiSiteManager::IsStopping() {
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

void MultiSiteManager::Init(const char* baseDirectory) {
    SetBaseDirectory(baseDirectory);

    DebugPrintf("Init:CreateDirectory\n");
    platform::FileSystem::CreatePath(GetInstancesRoot().c_str());

    DebugPrintf("Init:LoadConfig\n");
    LoadConfig();

    DebugPrintf("Init:VerifyInitiatedOrvos\n");
    VerifyInitiatedOrvos();

    DebugPrintf("Init:InitXmlRpcServer\n");
    InitXmlRpcServer();

    DebugPrintf("Init:InitWebServer\n");
    InitWebServer();

    Pause(kStartPauseMs);

    DebugPrintf("Init:InitOrvo\n");
    InitOrvo();

    DebugPrintf("Init:Finalizado\n");

    InstanceRecord probe;
    probe.name = kVersionProbeName;
    LaunchOrvoConsole(probe, true);

    stopping_.store(false);
    StartSupervisor();
}

void MultiSiteManager::Stop() {
    stopping_.store(true);
    Pause(kStopPauseMs);
    StopXmlRpcServer();
    StopWebServer();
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
        DebugPrintf("LoadConfig: %s ilegivel, valores padrao\n", path.c_str());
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
                if (!record.name.IsEmpty() && !IsValidInstanceName(record.name.c_str())) {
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
        DebugPrintf("SaveConfig: nao foi possivel gravar %s\n", path.c_str());
        return false;
    }
    return true;
}

// ---- settings ----

void MultiSiteManager::EncryptPassword(BString& out, const char* text) {
    if (text == nullptr) text = "";
    Sha1Hash hash;
    hash.Update(text, std::strlen(text));
    hash.Final();
    hash.ReportHash(out, Sha1Hash::kHexPlain);
}

void MultiSiteManager::SetAdminPassword(const char* text) {
    BString digest;
    EncryptPassword(digest, text);
    TableLock guard(lock_);
    passwordDigest_ = digest;
    SaveConfigLocked();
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

void MultiSiteManager::SetRpcServerPort(std::uint16_t port) {
    TableLock guard(lock_);
    xmlRpcPort_ = port;
    SaveConfigLocked();
}

void MultiSiteManager::SetWebServerPort(std::uint16_t port) {
    TableLock guard(lock_);
    httpServerPort_ = port;
    SaveConfigLocked();
}

void MultiSiteManager::SetAutoStart(int autoStart) {
    TableLock guard(lock_);
    autoStart_ = autoStart != 0 ? 1 : 0;
    SaveConfigLocked();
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
    const std::time_t now = std::time(nullptr);
    if (auto s = statuses_.find(id); s != statuses_.end()) {
        s->second.state = state;
        s->second.processId = processId;
        s->second.lastUpdate = now;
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
    UpdateStatus(id, state, processId);
}

int MultiSiteManager::IsOrvoRunning(std::uint16_t id) const {
    TableLock guard(lock_);
    const auto s = statuses_.find(id);
    return s != statuses_.end() && s->second.state != INSTANCE_STATE_OFF ? 1 : 0;
}

// ---- instances ----

void MultiSiteManager::GetOrvoDirectory(BString& out, std::uint16_t id, const char* name) const {
    const BString root = GetInstancesRoot();
    out.Format("%s/I_%d_%s", root.c_str(), static_cast<int>(id), name == nullptr ? "" : name);
}

bool MultiSiteManager::IsValidInstanceName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\' || c == '/' || c == ':' || c == '"' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

void MultiSiteManager::AddOrvo(const InstanceRecord& record) {
    if (record.id == 0 || !IsValidInstanceName(record.name.c_str())) return;
    BString directory;
    GetOrvoDirectory(directory, record.id, record.name.c_str());
    platform::FileSystem::CreatePath(directory.c_str());
    {
        TableLock guard(lock_);
        instances_.emplace(record.id, record);
    }
    UpdateStatus(record.id, INSTANCE_STATE_OFF, 0);
    SaveConfig();
}

// ---- steps carried out by the servers and the launcher ----

void MultiSiteManager::InitXmlRpcServer() {}

void MultiSiteManager::StopXmlRpcServer() {}

void MultiSiteManager::InitWebServer() {}

void MultiSiteManager::StopWebServer() {}

void MultiSiteManager::StartStatusPollThread(std::uint16_t, std::uint16_t) {}

void MultiSiteManager::StartAllOrvos(int) {}

void MultiSiteManager::LaunchOrvoConsole(const InstanceRecord&, bool) {}

void MultiSiteManager::StartSupervisor() {}
