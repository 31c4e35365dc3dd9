/*
 * Keeps the manager's configuration (its ports, autostart flag, password digest, sites and groups)
 * and the sites' run statuses, all guarded by lock_. Each change is checked with SettingsCheck and
 * applied to config_ in place. CommitLocked then saves the file and, if saving fails, runs an undo
 * that puts back the previous values and directories, so memory and file never stay apart. Starts,
 * stops and removals are ordered by words drawn from the counter words_: startWords_ and
 * stopWords_ keep each site's newest word, starting_ holds the mark of a start under way,
 * stopping_ counts stops in progress, and removing_ blocks new starts. Pairs go BeginStart then
 * EndStart or StopInsteadOfStart, BeginStop then EndStop, and BeginRemoval then EndRemoval or
 * CancelRemoval.
 */
#include "Manager/SiteTable.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

#include "Platform/FileSystem.h"
#include "RTOS/DebugPrint.h"

namespace {

// The process a recorded or reported id names, whichever sign it carries.
std::int64_t ProcessNumber(std::int32_t processId) {
    return processId < 0 ? -std::int64_t{processId} : std::int64_t{processId};
}

}  // namespace

SiteTable::SiteTable() {
    lock_.Create(1, 1);
}

void SiteTable::SetBaseDirectory(const char* baseDirectory) {
    Guard guard(lock_);
    baseDirectory_ = baseDirectory;
    // A missing slash is added, so "data" becomes "data/" and an empty directory becomes "/".
    // instancesRoot_ is then built on that.
    if (baseDirectory_.IsEmpty() || baseDirectory_[baseDirectory_.Length() - 1] != '/') {
        baseDirectory_ += '/';
    }
    instancesRoot_.Format("%s%s", baseDirectory_.c_str(), kInstancesDirectory);
}

BString SiteTable::GetBaseDirectory() const {
    Guard guard(lock_);
    return baseDirectory_;
}

BString SiteTable::GetInstancesRoot() const {
    Guard guard(lock_);
    return instancesRoot_;
}

BString SiteTable::GetConfigPath() const {
    Guard guard(lock_);
    BString path = baseDirectory_;
    path += MultiSiteConfigFile::kFileName;
    return path;
}

// ---- the configuration file ----

void SiteTable::LoadConfig() {
    // The file is read before the lock is taken, so other callers wait only for the move of the
    // loaded contents, not for the file read.
    MultiSiteConfigFile::Contents contents;
    MultiSiteConfigFile::Load(GetConfigPath().c_str(), contents);
    Guard guard(lock_);
    config_ = std::move(contents);
}

int SiteTable::RemoveStaleTemporaryFiles() {
    return MultiSiteConfigFile::RemoveStaleTemporaryFiles(GetConfigPath().c_str());
}

bool SiteTable::SaveConfig() {
    Guard guard(lock_);
    return SaveConfigLocked();
}

// The caller holds the lock, so saves never interleave and each one writes one consistent state.
bool SiteTable::SaveConfigLocked() {
    BString path = baseDirectory_;
    path += MultiSiteConfigFile::kFileName;
    return MultiSiteConfigFile::Save(path.c_str(), config_);
}

template <typename Undo>
bool SiteTable::CommitLocked(Undo undo, SettingsCheck::Result* why) {
    if (SaveConfigLocked()) return true;
    undo();
    if (why != nullptr) {
        *why = SettingsCheck::Refuse(SettingsCheck::kConfigFile,
                                     "n\xE3o p\xF4"
                                     "de ser gravado; nada foi mudado");
    }
    return false;
}

void SiteTable::Refuse(SettingsCheck::Result* why, const SettingsCheck::Result& result,
                       const char* operation) {
    // The refusal is logged even when why is null; the caller gets a copy only when it asks for
    // one.
    LogLine(LogLevel::Notice, "%s recusado: %s", operation, result.Text().c_str());
    if (why != nullptr) *why = result;
}

// ---- settings ----

bool SiteTable::SetAdminPassword(const char* text, SettingsCheck::Result* why) {
    // The refusal names no password: only the rule it broke.
    if (const SettingsCheck::Result check = SettingsCheck::CheckAdminPassword(text); !check.Ok()) {
        Refuse(why, check, "SetAdminPassword");
        return false;
    }
    // The digest is made before the lock is taken. The password check above also needs no table.
    BString digest;
    MultiSiteConfigFile::EncryptPassword(digest, text);
    Guard guard(lock_);
    const BString previous = config_.passwordDigest;
    config_.passwordDigest = digest;
    return CommitLocked([&] { config_.passwordDigest = previous; }, why);
}

BString SiteTable::PasswordEncrypted() const {
    Guard guard(lock_);
    return config_.passwordDigest;
}

std::uint16_t SiteTable::GetXmlRpcPort() const {
    Guard guard(lock_);
    return config_.xmlRpcPort;
}

std::uint16_t SiteTable::GetHttpServerPort() const {
    Guard guard(lock_);
    return config_.httpServerPort;
}

int SiteTable::GetAutoStart() const {
    Guard guard(lock_);
    return config_.autoStart;
}

bool SiteTable::SetRpcServerPort(std::uint16_t port, SettingsCheck::Result* why) {
    Guard guard(lock_);
    // With kManagerRpcPort, only the new XML-RPC port is checked, against the current web port and
    // the sites' console ports.
    const SettingsCheck::Result check = SettingsCheck::CheckManagerPorts(
        port, config_.httpServerPort, config_.instances, SettingsCheck::kManagerRpcPort);
    if (!check.Ok()) {
        Refuse(why, check, "SetRpcServerPort");
        return false;
    }
    const std::uint16_t previous = config_.xmlRpcPort;
    config_.xmlRpcPort = port;
    return CommitLocked([&] { config_.xmlRpcPort = previous; }, why);
}

bool SiteTable::SetWebServerPort(std::uint16_t port, SettingsCheck::Result* why) {
    Guard guard(lock_);
    const SettingsCheck::Result check = SettingsCheck::CheckManagerPorts(
        config_.xmlRpcPort, port, config_.instances, SettingsCheck::kManagerWebPort);
    if (!check.Ok()) {
        Refuse(why, check, "SetWebServerPort");
        return false;
    }
    const std::uint16_t previous = config_.httpServerPort;
    config_.httpServerPort = port;
    return CommitLocked([&] { config_.httpServerPort = previous; }, why);
}

bool SiteTable::SetAutoStart(int autoStart, SettingsCheck::Result* why) {
    Guard guard(lock_);
    const int previous = config_.autoStart;
    // Any nonzero value is stored as 1.
    config_.autoStart = autoStart != 0 ? 1 : 0;
    return CommitLocked([&] { config_.autoStart = previous; }, why);
}

bool SiteTable::SetConfig(std::uint16_t rpcPort, std::uint16_t webPort, int autoStart,
                          SettingsCheck::Result* why) {
    Guard guard(lock_);
    // Both ports are checked together, so swapping them in one call is allowed. The autostart
    // value is only reduced to 0 or 1.
    const SettingsCheck::Result check =
        SettingsCheck::CheckManagerPorts(rpcPort, webPort, config_.instances);
    if (!check.Ok()) {
        Refuse(why, check, "SetConfig");
        return false;
    }
    const std::uint16_t previousRpc = config_.xmlRpcPort;
    const std::uint16_t previousWeb = config_.httpServerPort;
    const int previousAuto = config_.autoStart;
    config_.xmlRpcPort = rpcPort;
    config_.httpServerPort = webPort;
    config_.autoStart = autoStart != 0 ? 1 : 0;
    return CommitLocked(
        [&] {
            config_.xmlRpcPort = previousRpc;
            config_.httpServerPort = previousWeb;
            config_.autoStart = previousAuto;
        },
        why);
}

// ---- tables ----

void SiteTable::GetInstanceTable(InstanceTable& out) const {
    Guard guard(lock_);
    // A copy is taken under the lock, so the caller holds a consistent snapshot after the lock is
    // released.
    out = config_.instances;
}

void SiteTable::GetStatusTable(StatusTable& out) const {
    Guard guard(lock_);
    out = statuses_;
}

void SiteTable::GetGroupTable(GroupTable& out) const {
    Guard guard(lock_);
    out = config_.groups;
}

bool SiteTable::FindOrvo(std::uint16_t id, InstanceRecord& out) const {
    Guard guard(lock_);
    const auto it = config_.instances.find(id);
    if (it == config_.instances.end()) return false;
    out = it->second;
    return true;
}

bool SiteTable::IsEmpty() const {
    Guard guard(lock_);
    return config_.instances.empty();
}

std::uint16_t SiteTable::DefaultSiteGroup() const {
    Guard guard(lock_);
    // Returns kDefaultGroupId unless that group is missing and other groups exist; then it returns
    // the first group of the table. An empty group table still gives kDefaultGroupId.
    if (config_.groups.count(MultiSiteConfigFile::kDefaultGroupId) == 0 &&
        !config_.groups.empty()) {
        return config_.groups.begin()->first;
    }
    return MultiSiteConfigFile::kDefaultGroupId;
}

void SiteTable::UpdateStatus(std::uint16_t id, std::uint16_t state, std::int32_t processId) {
    Guard guard(lock_);
    UpdateStatusLocked(id, state, processId);
}

void SiteTable::UpdateStatusLocked(std::uint16_t id, std::uint16_t state, std::int32_t processId) {
    // A console found running (it reported, or answered any question) is up: its start is over,
    // unless it was asked to stop meanwhile (its start then stops it). Whoever sees the site
    // running may act on it as on any running site.
    if (state != INSTANCE_STATE_OFF && !StopWantedLocked(id)) starting_.erase(id);
    const std::time_t now = std::time(nullptr);
    if (auto s = statuses_.find(id); s != statuses_.end()) {
        s->second.state = state;
        s->second.processId = processId;
        s->second.lastUpdate = now;
        // The stop reason is cleared only when the site runs, so a reason stays shown while the
        // site is off.
        if (state != INSTANCE_STATE_OFF) s->second.reason = "";
        return;
    }
    const auto instance = config_.instances.find(id);
    // A status record is made only for a configured site; reports for an unknown id are dropped.
    if (instance == config_.instances.end()) return;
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

bool SiteTable::SetOrvoStatus(std::uint16_t id, std::uint16_t state, std::int32_t processId) {
    Guard guard(lock_);
    if (config_.instances.count(id) == 0) return false;
    if (state == INSTANCE_STATE_OFF) {
        // Reports carry minus the process id, the manager's questions the process id itself.
        const auto s = statuses_.find(id);
        // An off report is refused when the site runs under a known process and the report names
        // another one. Example: recorded 1234 and report -1234 name the same process and are
        // accepted; a report of -999 is refused.
        if (s != statuses_.end() && s->second.state != INSTANCE_STATE_OFF &&
            s->second.processId != 0 && processId != 0 &&
            ProcessNumber(s->second.processId) != ProcessNumber(processId)) {
            return false;
        }
    }
    UpdateStatusLocked(id, state, processId);
    return true;
}

void SiteTable::SetOrvoStopReason(std::uint16_t id, const char* reason) {
    // A null or empty reason changes nothing. The name is copied under the lock so the log line is
    // written after the lock is released.
    if (reason == nullptr || reason[0] == '\0') return;
    BString name;
    {
        Guard guard(lock_);
        const auto s = statuses_.find(id);
        if (s == statuses_.end()) return;
        s->second.reason = reason;
        name = s->second.name;
    }
    LogLine(LogLevel::Warning, "Orvo %s (%d) parou: %s", name.c_str(), static_cast<int>(id),
            reason);
}

int SiteTable::IsOrvoRunning(std::uint16_t id) const {
    Guard guard(lock_);
    const auto s = statuses_.find(id);
    return s != statuses_.end() && s->second.state != INSTANCE_STATE_OFF ? 1 : 0;
}

std::int32_t SiteTable::LastProcessId(std::uint16_t id) const {
    Guard guard(lock_);
    const auto s = statuses_.find(id);
    if (s == statuses_.end()) return 0;
    const std::int64_t process = ProcessNumber(s->second.processId);
    // ProcessNumber of INT32_MIN is 2^31, above INT32_MAX, so that case returns 0.
    return process <= INT32_MAX ? static_cast<std::int32_t>(process) : 0;
}

// ---- instances ----

void SiteTable::GetOrvoDirectory(BString& out, std::uint16_t id, const char* name) const {
    // GetInstancesRoot takes the lock itself; nothing else here needs it.
    out = InstanceDirectory(GetInstancesRoot(), id, name);
}

// Instance names are texts of the system (ISO-8859-1); as a directory name they are written the
// way this machine writes file names.
BString SiteTable::InstanceDirectory(const BString& root, std::uint16_t id, const char* name) {
    BString out;
    // Example: root "<root>", id 7, name "Loja" gives "<root>/I_7_Loja", with the name in this
    // machine's file-name form. A null name gives "<root>/I_7_".
    out.Format("%s/I_%d_%s", root.c_str(), static_cast<int>(id),
               platform::FileSystem::NameFromText(name == nullptr ? "" : name).c_str());
    return out;
}

bool SiteTable::AddOrvo(const InstanceRecord& record, SettingsCheck::Result* why) {
    Guard guard(lock_);
    // No group table is passed, so only the group id's range is checked, not whether the group
    // exists.
    const SettingsCheck::Result check = SettingsCheck::CheckSite(
        record.id, record.rpcPort, record.name.c_str(), record.groupId, SettingsCheck::kAdd,
        config_.instances, nullptr, config_.xmlRpcPort, config_.httpServerPort);
    if (!check.Ok()) {
        Refuse(why, check, "AddOrvo");
        return false;
    }
    const BString directory = InstanceDirectory(instancesRoot_, record.id, record.name.c_str());
    // The undo removes the directory only if this call created it.
    const bool existed = platform::FileSystem::IsDirectory(directory.c_str());
    if (!platform::FileSystem::CreatePath(directory.c_str())) {
        // A console without its directory could keep nothing: the site is not added.
        SettingsCheck::Result refusal = SettingsCheck::Refuse(
            SettingsCheck::kSiteName, "o diret\xF3rio do site " + std::string(directory.c_str()) +
                                          " n\xE3o p\xF4"
                                          "de ser criado: " +
                                          platform::FileSystem::LastErrorText());
        refusal.rule = SettingsCheck::kNoDirectory;
        Refuse(why, refusal, "AddOrvo");
        return false;
    }
    // CheckSite in kAdd mode has refused an id already in use, so this always inserts.
    config_.instances.emplace(record.id, record);
    if (!CommitLocked(
            [&] {
                config_.instances.erase(record.id);
                if (!existed) platform::FileSystem::RemoveTree(directory.c_str());
            },
            why)) {
        return false;
    }
    // The new site gets an off status with no process, so it shows in the status table at once.
    UpdateStatusLocked(record.id, INSTANCE_STATE_OFF, 0);
    return true;
}

bool SiteTable::ChangeOrvo(const InstanceRecord& record, const InstanceRecord& stored,
                           bool consoleAnswered, SettingsCheck::Result* why) {
    Guard guard(lock_);
    const SettingsCheck::Result check = SettingsCheck::CheckSite(
        record.id, record.rpcPort, record.name.c_str(), record.groupId, SettingsCheck::kChange,
        config_.instances, nullptr, config_.xmlRpcPort, config_.httpServerPort);
    if (!check.Ok()) {
        Refuse(why, check, "ChangeOrvo");
        return false;
    }
    const auto it = config_.instances.find(record.id);
    // The kChange check has refused an unknown id, so it is valid here.
    const InstanceRecord previous = it->second;
    const bool portChanges = previous.rpcPort != record.rpcPort;
    const bool nameChanges = !(previous.name == record.name);
    // A port or name change is refused while the console answered, while a start is under way, or
    // when stored (the record the caller read) no longer matches the table. A change of group
    // alone always passes.
    if ((portChanges || nameChanges) &&
        (consoleAnswered || starting_.count(record.id) != 0 || !(previous.name == stored.name) ||
         previous.rpcPort != stored.rpcPort)) {
        SettingsCheck::Result refusal = SettingsCheck::Refuse(
            portChanges ? SettingsCheck::kSitePort : SettingsCheck::kSiteName,
            "o console do site " + std::to_string(record.id) + " roda na porta " +
                std::to_string(previous.rpcPort) + "; pare-o antes de mudar " +
                (portChanges ? "a porta" : "o nome"));
        refusal.rule = SettingsCheck::kSiteRunning;
        refusal.value = previous.rpcPort;
        Refuse(why, refusal, "ChangeOrvo");
        return false;
    }
    const BString from = InstanceDirectory(instancesRoot_, record.id, previous.name.c_str());
    const BString to = InstanceDirectory(instancesRoot_, record.id, record.name.c_str());
    bool renamed = false;
    // The directory is renamed only if it exists. When it is missing nothing moves, and the undo
    // does not rename back.
    if (nameChanges && platform::FileSystem::IsDirectory(from.c_str())) {
        renamed = platform::FileSystem::Rename(from.c_str(), to.c_str());
        if (!renamed) {
            SettingsCheck::Result refusal = SettingsCheck::Refuse(
                SettingsCheck::kSiteName, "o diret\xF3rio do site " + std::string(from.c_str()) +
                                              " n\xE3o p\xF4"
                                              "de ser renomeado: " +
                                              platform::FileSystem::LastErrorText());
            refusal.rule = SettingsCheck::kNoDirectory;
            Refuse(why, refusal, "ChangeOrvo");
            return false;
        }
    }
    // Only port, name and group take the new values; the record's other fields stay as stored.
    it->second.rpcPort = record.rpcPort;
    it->second.name = record.name;
    it->second.groupId = record.groupId;
    if (!CommitLocked(
            [&] {
                // The whole previous record is restored, and the directory goes back to its old
                // name if it was renamed.
                config_.instances[record.id] = previous;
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

void SiteTable::GetOrvoDefaultConfig(std::uint16_t& port, std::uint16_t& id) const {
    Guard guard(lock_);
    std::uint32_t candidate = 1;
    while (candidate <= 0xFFFF &&
           config_.instances.count(static_cast<std::uint16_t>(candidate)) != 0)
        ++candidate;
    id = candidate <= 0xFFFF ? static_cast<std::uint16_t>(candidate) : 0;
    // Example: with ids 1 and 2 in use this gives id 3 and port kConsolePortBase + 3. When all
    // 65535 ids are taken, id is 0. The sum is cut to 16 bits and the port is not checked.
    port = static_cast<std::uint16_t>(kConsolePortBase + id);
}

int SiteTable::FindOrvoByName(const char* name, std::uint16_t& id, std::uint16_t& port) const {
    if (name == nullptr) return 0;
    Guard guard(lock_);
    // Returns the first site whose name matches exactly.
    for (const auto& [key, record] : config_.instances) {
        if (record.name == name) {
            id = record.id;
            port = record.rpcPort;
            return 1;
        }
    }
    return 0;
}

// ---- removals and starts ----

SettingsCheck::Result SiteTable::CheckRemoval(std::uint16_t id) const {
    Guard guard(lock_);
    return CheckRemovalLocked(id);
}

// The checks run in order: unknown id, then the last remaining site, then a removal already under
// way.
SettingsCheck::Result SiteTable::CheckRemovalLocked(std::uint16_t id) const {
    if (config_.instances.count(id) == 0) {
        return SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                     "nenhum site tem o id " + std::to_string(id));
    }
    if (config_.instances.size() <= 1) {
        return SettingsCheck::Refuse(
            SettingsCheck::kSiteId,
            "o site " + std::to_string(id) + " \xE9 o \xFAnico; o \xFAltimo site fica");
    }
    if (removing_.count(id) != 0) {
        return SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                     "o site " + std::to_string(id) + " est\xE1 sendo removido");
    }
    return SettingsCheck::Result();
}

bool SiteTable::BeginRemoval(std::uint16_t id, InstanceRecord& out, SettingsCheck::Result* why) {
    Guard guard(lock_);
    if (const SettingsCheck::Result refusal = CheckRemovalLocked(id); !refusal.Ok()) {
        Refuse(why, refusal, "RemoveOrvo");
        return false;
    }
    // Until EndRemoval or CancelRemoval, BeginStart returns kRemoving and StartRecord returns
    // false.
    removing_.insert(id);
    // The removal is the site's last word: a start under way stops what it launched.
    stopWords_[id] = ++words_;
    out = config_.instances.find(id)->second;
    return true;
}

void SiteTable::CancelRemoval(std::uint16_t id) {
    Guard guard(lock_);
    removing_.erase(id);
}

int SiteTable::EndRemoval(std::uint16_t id, SettingsCheck::Result* why) {
    Guard guard(lock_);
    removing_.erase(id);
    const auto it = config_.instances.find(id);
    // The lock was free between BeginRemoval and this call, so the site may be gone or now be the
    // last one; both cases are refused.
    if (it == config_.instances.end() || config_.instances.size() <= 1) {
        Refuse(why,
               SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                     "o site " + std::to_string(id) + " mudou enquanto isso"),
               "RemoveOrvo");
        return 0;
    }
    const InstanceRecord previous = it->second;
    const BString directory = InstanceDirectory(instancesRoot_, id, previous.name.c_str());
    config_.instances.erase(it);
    if (!CommitLocked([&] { config_.instances.emplace(id, previous); }, why)) return 0;
    // The directory is removed only after the save succeeded. Then the site's status and words are
    // dropped.
    platform::FileSystem::RemoveTree(directory.c_str());
    statuses_.erase(id);
    startWords_.erase(id);
    stopWords_.erase(id);
    return 1;
}

std::uint64_t SiteTable::NewWord() {
    Guard guard(lock_);
    // A word taken now and passed to BeginStart or BeginStop ranks that request by when the word
    // was taken, not by when it reaches the table.
    return ++words_;
}

SiteTable::StartMark SiteTable::BeginStart(std::uint16_t id, InstanceRecord& out,
                                           std::uint64_t word, std::uint64_t* mark) {
    Guard guard(lock_);
    const auto it = config_.instances.find(id);
    if (it == config_.instances.end()) return StartMark::kUnknown;
    if (removing_.count(id) != 0) return StartMark::kRemoving;
    // A zero word draws a fresh one. operator[] below creates zero entries for a site with no
    // words yet.
    if (word == 0) word = ++words_;
    std::uint64_t& started = startWords_[id];
    const std::uint64_t stopped = stopWords_[id];
    if (stopped > word) return StartMark::kStopAsked;
    if (starting_.count(id) != 0) {
        // The start under way was asked to stop: this later start withdraws that stop.
        if (stopped > started) {
            started = word;
            return StartMark::kResumed;
        }
        return StartMark::kStarting;
    }
    starting_[id] = word;
    // max keeps an older word from lowering the recorded start.
    started = std::max(started, word);
    out = it->second;
    // The mark names this start; only that mark can end it in EndStart or StopInsteadOfStart.
    if (mark != nullptr) *mark = word;
    return StartMark::kBegun;
}

bool SiteTable::StartRecord(std::uint16_t id, InstanceRecord& out) const {
    Guard guard(lock_);
    const auto it = config_.instances.find(id);
    if (it == config_.instances.end() || removing_.count(id) != 0) return false;
    out = it->second;
    return true;
}

bool SiteTable::StopWanted(std::uint16_t id) const {
    Guard guard(lock_);
    return StopWantedLocked(id);
}

bool SiteTable::StopWantedLocked(std::uint16_t id) const {
    const auto stopped = stopWords_.find(id);
    const auto started = startWords_.find(id);
    // A stop is wanted when a stop word exists and is newer than the latest start word, or when no
    // start word exists.
    return stopped != stopWords_.end() &&
           (started == startWords_.end() || stopped->second > started->second);
}

bool SiteTable::EndStart(std::uint16_t id, std::uint64_t mark, InstanceRecord* stop) {
    Guard guard(lock_);
    const auto held = starting_.find(id);
    // A start with another mark, or no start at all, leaves everything unchanged.
    if (held == starting_.end() || held->second != mark) return false;
    starting_.erase(held);
    // Returns false once the start has ended, when no stop is wanted or the caller passed no
    // record to stop.
    if (stop == nullptr || !StopWantedLocked(id)) return false;
    // The stop asked during the start: from now on the site is being stopped, with no moment
    // between in which a start could find it neither.
    const auto it = config_.instances.find(id);
    if (it == config_.instances.end()) return false;
    // Each count here must be matched by one EndStop.
    ++stopping_[id];
    *stop = it->second;
    return true;
}

bool SiteTable::StopInsteadOfStart(std::uint16_t id, std::uint64_t mark, InstanceRecord& stop) {
    Guard guard(lock_);
    const auto held = starting_.find(id);
    const auto it = config_.instances.find(id);
    // This acts only when a stop is wanted. Otherwise the start stays held and can still end
    // through EndStart.
    if (held == starting_.end() || held->second != mark || !StopWantedLocked(id) ||
        it == config_.instances.end()) {
        return false;
    }
    starting_.erase(held);
    ++stopping_[id];
    stop = it->second;
    return true;
}

bool SiteTable::IsBeingStarted(std::uint16_t id) const {
    Guard guard(lock_);
    return starting_.count(id) != 0;
}

SiteTable::StopMark SiteTable::BeginStop(std::uint16_t id, InstanceRecord& out,
                                         std::uint64_t word) {
    Guard guard(lock_);
    const auto it = config_.instances.find(id);
    if (it == config_.instances.end()) return StopMark::kUnknown;
    std::uint64_t& stopped = stopWords_[id];
    // A zero word draws a fresh one; max keeps the newest stop.
    stopped = std::max(stopped, word == 0 ? ++words_ : word);
    // While a start is held, the stop is only recorded and stopping_ is not counted; EndStart or
    // StopInsteadOfStart carries it out.
    if (starting_.count(id) != 0) return StopMark::kHandedToStart;
    ++stopping_[id];
    out = it->second;
    return StopMark::kBegun;
}

void SiteTable::EndStop(std::uint16_t id) {
    Guard guard(lock_);
    const auto it = stopping_.find(id);
    // Counts down and drops the entry at zero. An id with no stop in progress is ignored.
    if (it != stopping_.end() && --it->second <= 0) stopping_.erase(it);
}

bool SiteTable::IsBeingStopped(std::uint16_t id) const {
    Guard guard(lock_);
    return stopping_.count(id) != 0;
}

SettingsCheck::Result SiteTable::StartRefusal(std::uint16_t id, StartMark mark) {
    const std::string site = std::to_string(id);
    switch (mark) {
        case StartMark::kUnknown:
            return SettingsCheck::Refuse(SettingsCheck::kSiteId, "nenhum site tem o id " + site);
        case StartMark::kRemoving:
            return SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                         "o site " + site + " est\xE1 sendo removido");
        case StartMark::kStarting:
            return SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                         "o site " + site + " j\xE1 est\xE1 sendo iniciado");
        case StartMark::kStopAsked:
            return SettingsCheck::Refuse(SettingsCheck::kSiteId,
                                         "o site " + site + " foi mandado parar depois");
        case StartMark::kBegun:
        // Both kBegun and kResumed give an Ok result.
        case StartMark::kResumed:
            break;
    }
    return SettingsCheck::Result();
}

// ---- groups ----

int SiteTable::AddGroup(const char* name, SettingsCheck::Result* why) {
    // The name's own form is checked before the lock is taken. Whether the name is free and
    // whether there is room need the table.
    if (const auto check = SettingsCheck::CheckGroupName(name); !check.Ok()) {
        Refuse(why, check, "AddGroup");
        return 0;
    }
    Guard guard(lock_);
    SettingsCheck::Result check = SettingsCheck::CheckGroupNameFree(name, config_.groups);
    if (check.Ok()) check = SettingsCheck::CheckGroupRoom(config_.groups);
    if (!check.Ok()) {
        Refuse(why, check, "AddGroup");
        return 0;
    }
    // The new group takes the lowest id from 0 that has no group. If every id below kMaxGroups is
    // taken, the call returns 0 with nothing changed.
    for (std::uint16_t id = 0; id < kMaxGroups; ++id) {
        if (config_.groups.count(id) == 0) {
            config_.groups.emplace(id, BString(name));
            return CommitLocked([&] { config_.groups.erase(id); }, why) ? 1 : 0;
        }
    }
    return 0;
}

int SiteTable::RenameGroup(std::uint8_t id, const char* name, SettingsCheck::Result* why) {
    if (const auto check = SettingsCheck::CheckGroupName(name); !check.Ok()) {
        Refuse(why, check, "RenameGroup");
        return 0;
    }
    Guard guard(lock_);
    const auto it = config_.groups.find(id);
    if (it == config_.groups.end()) {
        // For an unknown id, CheckSiteGroup supplies the refusal: out of range, or no such group.
        Refuse(why, SettingsCheck::CheckSiteGroup(id, &config_.groups), "RenameGroup");
        return 0;
    }
    // A group's own name counts as taken, so renaming a group to its current name is refused.
    if (const auto check = SettingsCheck::CheckGroupNameFree(name, config_.groups); !check.Ok()) {
        Refuse(why, check, "RenameGroup");
        return 0;
    }
    const BString previous = it->second;
    it->second = name;
    return CommitLocked([&] { it->second = previous; }, why) ? 1 : 0;
}

int SiteTable::RemoveGroup(std::uint8_t id) {
    Guard guard(lock_);
    if (config_.groups.size() == 1) return kGroupRemoved;
    const auto it = config_.groups.find(id);
    if (it == config_.groups.end()) return kGroupMissing;
    for (const auto& [key, record] : config_.instances) {
        // A group that any site uses is kept.
        if (record.groupId == id) return kGroupInUse;
    }
    const BString previous = it->second;
    config_.groups.erase(it);
    // No why is passed, so a failed save reports only kGroupNotSaved, with no reason text.
    if (!CommitLocked([&] { config_.groups.emplace(id, previous); }, nullptr)) {
        return kGroupNotSaved;
    }
    return kGroupRemoved;
}
