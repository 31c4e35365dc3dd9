#pragma once
// The manager's sites: the settings, groups and instances of the configuration file, the last
// known state of each instance, the instance directories, and the one lock that guards them
// together. Every change of a setting or of the group or instance table takes effect in memory
// only once the file holds it (MultiSiteConfigFile): when the file cannot be written the change
// answers false (or its refusal) and memory, file and directories stay as they were.
//
// Threads: every operation takes the lock for its own duration and may be called from any
// thread. The lock is never held across an XML-RPC call or a process creation: callers ask a
// console first and hand what they learnt to the operation (ChangeOrvo's `consoleAnswered`).

#include <cstdint>
#include <map>
#include <set>

#include "Manager/GroupTable.h"
#include "Manager/InstanceRecord.h"
#include "Manager/MultiSiteConfigFile.h"
#include "Manager/SettingsCheck.h"
#include "Manager/StatusRecord.h"
#include "RTOS/Semaforo.h"
#include "Util/BString.h"

class SiteTable {
public:
    static constexpr const char* kInstancesDirectory = "Orvo";
    static constexpr std::uint16_t kMaxGroups = SettingsCheck::kMaxGroups;
    static constexpr std::uint16_t kConsolePortBase = 50000;
    // Group removal answers.
    static constexpr int kGroupRemoved = 0;
    static constexpr int kGroupInUse = 100;
    static constexpr int kGroupMissing = 200;
    // The configuration file could not take the removal; the group stays.
    static constexpr int kGroupNotSaved = 300;

    SiteTable();
    SiteTable(const SiteTable&) = delete;
    SiteTable& operator=(const SiteTable&) = delete;

    // Base directory (ending in '/'), the instances root (base directory + "Orvo") and the
    // configuration file's path.
    void SetBaseDirectory(const char* baseDirectory);
    BString GetBaseDirectory() const;
    BString GetInstancesRoot() const;
    BString GetConfigPath() const;

    // Reads the configuration file (MultiSiteConfigFile::Load) in place of the settings, groups
    // and instances held; the states stay.
    void LoadConfig();
    int RemoveStaleTemporaryFiles();
    bool SaveConfig();

    // A password the login page cannot take (SettingsCheck::CheckAdminPassword) is refused.
    bool SetAdminPassword(const char* text, SettingsCheck::Result* why = nullptr);
    BString PasswordEncrypted() const;
    std::uint16_t GetXmlRpcPort() const;
    std::uint16_t GetHttpServerPort() const;
    int GetAutoStart() const;
    // A port is refused when it is out of range or taken by the other server or a site's console.
    bool SetRpcServerPort(std::uint16_t port, SettingsCheck::Result* why = nullptr);
    bool SetWebServerPort(std::uint16_t port, SettingsCheck::Result* why = nullptr);
    bool SetAutoStart(int autoStart, SettingsCheck::Result* why = nullptr);
    bool SetConfig(std::uint16_t rpcPort, std::uint16_t webPort, int autoStart,
                   SettingsCheck::Result* why = nullptr);

    void GetInstanceTable(InstanceTable& out) const;
    void GetStatusTable(StatusTable& out) const;
    void GetGroupTable(GroupTable& out) const;
    // The instance of that id: false when there is none.
    bool FindOrvo(std::uint16_t id, InstanceRecord& out) const;
    bool IsEmpty() const;
    // The group a default site goes to: the default group, or the first group when the file
    // has no default group.
    std::uint16_t DefaultSiteGroup() const;

    // Records a state: updates the instance's status record, or creates one from its instance
    // record; an id in neither table is ignored. A running state ends the site's start, unless a
    // stop was asked during it.
    void UpdateStatus(std::uint16_t id, std::uint16_t state, std::int32_t processId);
    // A state the console reported itself (`processId` as it reports it, minus its process id),
    // recorded as UpdateStatus does. A stop reported by a console other than the one the site runs
    // (another process id than the one recorded for a running site) is not the site's: it changes
    // nothing and answers false. An id that does not exist answers false as well.
    bool SetOrvoStatus(std::uint16_t id, std::uint16_t state, std::int32_t processId);
    void SetOrvoStopReason(std::uint16_t id, const char* reason);
    int IsOrvoRunning(std::uint16_t id) const;
    // The process the console last named (a report's minus sign taken off), or 0.
    std::int32_t LastProcessId(std::uint16_t id) const;

    // The directory of an instance: instances root + "/I_<id>_<name>" (the name as a file name
    // of this machine).
    void GetOrvoDirectory(BString& out, std::uint16_t id, const char* name) const;
    bool AddOrvo(const InstanceRecord& record, SettingsCheck::Result* why = nullptr);
    // Changes the port, name and group of the instance `record.id`. `stored` is the record as it
    // was when its console was asked, `consoleAnswered` whether a console answered on its port:
    // while one runs (or the site is being started, or the record changed since) its port and
    // name are refused.
    bool ChangeOrvo(const InstanceRecord& record, const InstanceRecord& stored,
                    bool consoleAnswered, SettingsCheck::Result* why = nullptr);
    void GetOrvoDefaultConfig(std::uint16_t& port, std::uint16_t& id) const;
    int FindOrvoByName(const char* name, std::uint16_t& id, std::uint16_t& port) const;

    // A removal in steps around the stop of the site's console. CheckRemoval tells why the site
    // cannot be removed now (an unknown id, the last site, a removal under way); BeginRemoval
    // refuses for the same reasons or marks the site as being removed and gives its record; it is
    // a stop asked of the site, so that a start under way stops the console it launched.
    // EndRemoval ends the mark and removes the instance, its directory and its state (1 done,
    // 0 refused); CancelRemoval only ends the mark.
    SettingsCheck::Result CheckRemoval(std::uint16_t id) const;
    bool BeginRemoval(std::uint16_t id, InstanceRecord& out, SettingsCheck::Result* why);
    int EndRemoval(std::uint16_t id, SettingsCheck::Result* why);
    void CancelRemoval(std::uint16_t id);

    // A site's starts and stops, one at a time, and the last word asked of it. From a start's
    // request until the console it launched has answered or ended (or until it launches
    // nothing), the site is being started: its port and name stay as they are, and another start
    // is refused. From a stop's request until its console has ended (or the wait for it gave up),
    // the site is being stopped: a start waits for that, so that it does not find the stopping
    // console and take it for running.
    //
    // Every start and stop asked is a word, numbered in the order asked; a start-all or a stop-all
    // takes its word when it is asked and gives it to each site in its turn. The last word asked
    // of a site wins: a stop asked while the site is being started is handed to that start
    // (kHandedToStart), which launches nothing more and stops the console once it answers; a start
    // asked then withdraws that stop (kResumed); a start-all's turn at a site that was asked to
    // stop after the start-all was asked starts nothing (kStopAsked).
    enum class StartMark { kBegun, kUnknown, kRemoving, kStarting, kResumed, kStopAsked };
    enum class StopMark { kBegun, kUnknown, kHandedToStart };
    // A word for a request that reaches its sites later (start-all, stop-all).
    std::uint64_t NewWord();
    // Marks the site as being started and gives it as it is now (kBegun), or tells why not.
    // `word` 0: a new word. `mark` (when given) is what names this start to EndStart.
    StartMark BeginStart(std::uint16_t id, InstanceRecord& out, std::uint64_t word = 0,
                         std::uint64_t* mark = nullptr);
    // The site as it is now for a start already marked; false when it is gone or being removed.
    bool StartRecord(std::uint16_t id, InstanceRecord& out) const;
    // Whether a stop was asked of the site after its last start.
    bool StopWanted(std::uint16_t id) const;
    // Ends the site's start `mark` (a start that has ended already, or another start's, is left
    // alone). When a stop was asked after it, the site is marked as being stopped instead (its
    // record in `stop`) and the answer is true: the caller stops it.
    bool EndStart(std::uint16_t id, std::uint64_t mark, InstanceRecord* stop = nullptr);
    // The same only when a stop was asked after the start (true, its record in `stop`); else the
    // start goes on (false), so that a start asked meanwhile is never lost.
    bool StopInsteadOfStart(std::uint16_t id, std::uint64_t mark, InstanceRecord& stop);
    bool IsBeingStarted(std::uint16_t id) const;
    // Marks the site as being stopped (stops may overlap) and gives its record (kBegun), or hands
    // the stop to the start under way; kUnknown for an id that does not exist.
    StopMark BeginStop(std::uint16_t id, InstanceRecord& out, std::uint64_t word = 0);
    void EndStop(std::uint16_t id);
    bool IsBeingStopped(std::uint16_t id) const;
    // The refusal of a start (not kBegun) for the log and the caller.
    static SettingsCheck::Result StartRefusal(std::uint16_t id, StartMark mark);

    // Groups: 1 done, 0 refused (a name that is null or not valid, a name already used, no free
    // id / no such id, a file that could not be written), logged and said in `why`.
    int AddGroup(const char* name, SettingsCheck::Result* why = nullptr);
    int RenameGroup(std::uint8_t id, const char* name, SettingsCheck::Result* why = nullptr);
    // 0 removed (or the only group, which stays), 100 in use, 200 no such group, 300 not saved.
    int RemoveGroup(std::uint8_t id);

    // Logs a refusal of `operation` and hands it to the caller.
    static void Refuse(SettingsCheck::Result* why, const SettingsCheck::Result& result,
                       const char* operation);

private:
    // Holds the lock for a scope.
    class Guard {
    public:
        explicit Guard(Semaforo& lock) : lock_(lock), held_(lock.Pend() != 0) {}
        ~Guard() {
            if (held_) lock_.Post();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        Semaforo& lock_;
        bool held_;
    };

    bool SaveConfigLocked();
    // SaveConfigLocked for a change already made in memory: on failure `undo` puts memory back
    // and `why` says the file could not take it.
    template <typename Undo>
    bool CommitLocked(Undo undo, SettingsCheck::Result* why);
    void UpdateStatusLocked(std::uint16_t id, std::uint16_t state, std::int32_t processId);
    SettingsCheck::Result CheckRemovalLocked(std::uint16_t id) const;
    bool StopWantedLocked(std::uint16_t id) const;
    static BString InstanceDirectory(const BString& root, std::uint16_t id, const char* name);

    // Everything below is guarded by lock_.
    mutable Semaforo lock_;
    BString baseDirectory_;
    BString instancesRoot_;
    // The settings, groups and instances, as the file holds them.
    MultiSiteConfigFile::Contents config_;
    StatusTable statuses_;
    // Sites whose removal is under way: not started again meanwhile.
    std::set<std::uint16_t> removing_;
    // Sites being started (one start at a time each), with the word of the start that holds the
    // mark.
    std::map<std::uint16_t, std::uint64_t> starting_;
    // Sites being stopped (the count of stops under way).
    std::map<std::uint16_t, int> stopping_;
    // The words asked: the last one given, and each site's last start and last stop.
    std::uint64_t words_ = 0;
    std::map<std::uint16_t, std::uint64_t> startWords_;
    std::map<std::uint16_t, std::uint64_t> stopWords_;
};
