#pragma once
// The one main object of OrvoMultiSite, and the face that the manager's XML-RPC methods, its web
// pages and its service shell call. It hands each job to its part: the settings, groups, sites,
// their states and the configuration file "OrvoMultiSiteConfig.xml" to the site table
// (SiteTable, MultiSiteConfigFile); starting, stopping and asking consoles to the launcher;
// the supervision of running consoles to the supervisor; and it owns the manager's XML-RPC and
// web servers, which it starts and stops in the start and stop sequences.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "Manager/ConsoleLauncher.h"
#include "Manager/ConsoleSupervisor.h"
#include "Manager/GroupTable.h"
#include "Manager/InstanceRecord.h"
#include "Manager/MultiSiteConfigFile.h"
#include "Manager/RpcServer.h"
#include "Manager/SettingsCheck.h"
#include "Manager/SiteTable.h"
#include "Manager/StatusRecord.h"
#include "Manager/StoppingFlag.h"
#include "Manager/Web/WebServer.h"
#include "Manager/WorkerThreads.h"
#include "Util/BString.h"
#include "Util/LogFlusher.h"

class MultiSiteManager {
public:
    static constexpr const char* kConfigFileName = MultiSiteConfigFile::kFileName;
    static constexpr std::uint16_t kDefaultXmlRpcPort = MultiSiteConfigFile::kDefaultXmlRpcPort;
    static constexpr std::uint16_t kDefaultGroupId = MultiSiteConfigFile::kDefaultGroupId;
    static constexpr const char* kDefaultInstancePrefix = "Default";
    static constexpr std::uint16_t kDefaultInstanceId = 1;
    static constexpr std::uint16_t kDefaultInstancePort = 50001;
    static constexpr std::uint16_t kMaxGroups = SiteTable::kMaxGroups;
    static constexpr const char* kManagerVersion = "3.00.07";
    static constexpr const char* kConsoleProgram = ConsoleLauncher::kConsoleProgram;
    // The port list asks for "COM1" to "COM255".
    static constexpr int kMaxSerialPortNumber = 255;
    // Group removal answers.
    static constexpr int kGroupRemoved = SiteTable::kGroupRemoved;
    static constexpr int kGroupInUse = SiteTable::kGroupInUse;
    static constexpr int kGroupMissing = SiteTable::kGroupMissing;
    // The configuration file could not take the removal; the group stays.
    static constexpr int kGroupNotSaved = SiteTable::kGroupNotSaved;

    MultiSiteManager();
    virtual ~MultiSiteManager();
    MultiSiteManager(const MultiSiteManager&) = delete;
    MultiSiteManager& operator=(const MultiSiteManager&) = delete;

    // The object, or null when none exists.
    static MultiSiteManager* GetInstance();
    // Set from Stop until the supervisor starts again; polled by the manager's threads.
    bool IsStopping() const;

    // The start sequence: directories, configuration, states, servers, the default site and
    // the automatic start. `baseDirectory` is the manager's directory. False when the XML-RPC or
    // the web port cannot be bound (logged with the port and the error): the start ends there,
    // nothing is launched, and the caller stops the manager.
    bool Init(const char* baseDirectory);
    // The stop sequence; running consoles keep running.
    void Stop();

    // Base directory (ending in '/') and the instances root (base directory + "Orvo").
    void SetBaseDirectory(const char* baseDirectory);
    BString GetBaseDirectory() const;
    BString GetInstancesRoot() const;
    BString GetConfigPath() const;

    // Reads the configuration file; whatever is missing or unusable takes its default.
    void LoadConfig();
    // Removes the temporary files that a save cut short left beside the configuration file
    // (Init does this before it reads the file). The number removed.
    int RemoveStaleTemporaryFiles();
    // Writes the settings and tables to the configuration file; false (and a log line) when the
    // file cannot be replaced, the previous file then stays as it was.
    bool SaveConfig();

    // out := SHA-1 of the text's bytes as 40 upper-case hexadecimal digits (null: empty text).
    static void EncryptPassword(BString& out, const char* text);
    // Every setter and table change below takes effect in memory only once the configuration
    // file holds it: when the file cannot be written it answers false (or its refusal) and
    // memory and file stay as they were. A refusal is described in `why` when given.
    // A password the login page cannot take (SettingsCheck::CheckAdminPassword) is refused.
    bool SetAdminPassword(const char* text, SettingsCheck::Result* why = nullptr);
    void GetPasswordEncrypted(BString& out) const;
    BString PasswordEncrypted() const;

    std::uint16_t GetXmlRpcPort() const;
    std::uint16_t GetHttpServerPort() const;
    int GetAutoStart() const;
    // Store the setting and save the file; a changed port takes effect at the next start. A port
    // is refused when it is out of range or taken by the other server or a site's console.
    bool SetRpcServerPort(std::uint16_t port, SettingsCheck::Result* why = nullptr);
    bool SetWebServerPort(std::uint16_t port, SettingsCheck::Result* why = nullptr);
    bool SetAutoStart(int autoStart, SettingsCheck::Result* why = nullptr);
    // The three settings at once, checked together and saved once.
    bool SetConfig(std::uint16_t rpcPort, std::uint16_t webPort, int autoStart,
                   SettingsCheck::Result* why = nullptr);

    void GetInstanceTable(InstanceTable& out) const;
    void GetStatusTable(StatusTable& out) const;
    void GetGroupTable(GroupTable& out) const;

    // Records a state for an instance: updates its status record, or creates one from the
    // instance record; an id in neither table is ignored.
    void UpdateStatus(std::uint16_t id, std::uint16_t state, std::int32_t processId);
    // A console's report (`processId` as it reports it: minus its process id). False, with a
    // line, for an id that does not exist or a stop reported by a console that is not the one
    // the site runs (a second console that could not take the site's port): that changes nothing.
    bool SetOrvoStatus(std::uint16_t id, int running, int linkUp, std::int32_t processId);
    // Keeps the reason a console gave for stopping on its own (shown with its state) and logs it.
    void SetOrvoStopReason(std::uint16_t id, const char* reason);
    int IsOrvoRunning(std::uint16_t id) const;

    // The directory of an instance: instances root + "/I_<id>_<name>" (the name as a file name
    // of this machine).
    void GetOrvoDirectory(BString& out, std::uint16_t id, const char* name) const;
    // Adds an instance: its directory, its record, an OFF state, and the file. Refused (false,
    // nothing changes) for values SettingsCheck refuses: an id that is 0 or already used, a
    // port taken, a name that is not valid, a group that does not exist; and when the site's
    // directory cannot be made (the refusal then names the name).
    bool AddOrvo(const InstanceRecord& record, SettingsCheck::Result* why = nullptr);
    // Removes an instance, its directory and its state: 1 done, 0 refused (nothing changes)
    // while the table holds one instance or none, for an id that does not exist, or when its
    // console runs and does not end within ConsoleLauncher::ConsoleEndWaitMs() of a stop request. A
    // running console is stopped first, so that no console is left running without its site; a
    // start under way is waited for as long (it stops the console it launched once that answers),
    // and a start that outlasts the wait refuses the removal with a line.
    int RemoveOrvo(std::uint16_t id, SettingsCheck::Result* why = nullptr);
    // RemoveOrvo on a worker, for a caller that must not wait (the web pages): 1 begun, 0
    // refused at once (`why`: an unknown id, the last site, a removal under way). RemovalOf
    // then tells how the site's last removal begun here went, and why it was refused.
    enum Removal { kNoRemoval = 0, kRemovalRunning, kRemovalDone, kRemovalRefused };
    int BeginRemoveOrvo(std::uint16_t id, SettingsCheck::Result* why = nullptr);
    Removal RemovalOf(std::uint16_t id, SettingsCheck::Result* why = nullptr) const;
    // Changes the port, name and group of an existing instance; a new name renames its
    // directory. Values SettingsCheck refuses change nothing. While the site's console runs (it
    // answers on its port) or is being started, its port and name are refused: the manager
    // reaches a console only on the port it was started with, and the console works in its
    // directory. Its group may change at any time.
    bool ChangeOrvo(const InstanceRecord& record, SettingsCheck::Result* why = nullptr);
    // Removes the directory and everything below it; failures are ignored.
    static void DeleteDirectoryTree(const char* path);
    // The smallest free instance id from 1 up and its proposed console port (50000 + id).
    void GetOrvoDefaultConfig(std::uint16_t& port, std::uint16_t& id) const;
    // The first instance (ascending id) of exactly that name: 1 found, 0 not.
    int FindOrvoByName(const char* name, std::uint16_t& id, std::uint16_t& port) const;

    // Groups: 1 done, 0 refused (a name that is null or not valid, a name already used, no free
    // id / no such id, a file that could not be written), with the refusal in `why`.
    int AddGroup(const char* name, SettingsCheck::Result* why = nullptr);
    int RenameGroup(std::uint8_t id, const char* name, SettingsCheck::Result* why = nullptr);
    // 0 removed (or the only group, which stays), 100 the group is in use, 200 no such group,
    // 300 the file could not be written (the group stays).
    int RemoveGroup(std::uint8_t id);

    // The serial port names of this machine, separated by ';' ("COM1;COM3").
    void GetSerialPorts(BString& out) const;
    // The manager's version and the console version last reported.
    void GetVersions(BString& manager, BString& console) const;
    // Stores the version a console reported, without its first 'V'.
    void SetOrvoConsoleVersion(const char* text);

    // One console per site, and one start or stop of it at a time (SiteTable::BeginStart,
    // BeginStop); the last word asked of a site wins. A start request runs on a worker of its own
    // and returns at once: false, with a line, for an id that does not exist, a site being
    // removed, or a site whose start is already under way (until the console it launched has
    // answered or ended). A site recorded running is not started again, unless it is being
    // stopped: its start then waits for the stopping console's end. A start asked while the
    // site's start is under way and was asked to stop withdraws that stop (true, with a line).
    bool StartOrvo(std::uint16_t id);
    // Whether a start, or a stop, of the site is under way.
    bool IsBeingStarted(std::uint16_t id) const;
    bool IsBeingStopped(std::uint16_t id) const;
    void StartOrvoInstance(const InstanceRecord& record);
    // Asks the site's console to stop, on its port, and waits for its answer: true when the
    // console was reached (it then shuts down; once it has ended the site is recorded OFF), false
    // with a line for an id that does not exist or when no console answered there. While the site
    // is being started the stop is handed to that start (true, with a line): it launches nothing
    // more and stops the console once it answers.
    bool StopOrvo(std::uint16_t id);
    // StopOrvo on a worker of its own, returning at once.
    void StopOrvoInstance(const InstanceRecord& record);
    // group -1: every instance. A request while the previous one of its kind runs is refused
    // (false, with a line). The sites of a stop-all are marked as being stopped before it
    // answers, so that a start-all asked right after starts each once its console has ended.
    bool StartAllOrvos(int group);
    bool StopAllOrvos(int group);

    // Runs the console for an instance (normal mode: only when nothing answers on its port,
    // then a status poll follows), or once to report its version (version mode).
    void LaunchOrvoConsole(const InstanceRecord& record, bool versionMode);
    // Asks the console on the port for its state: the state (the process id in `processId`),
    // 0 when nobody took the request or the answer was malformed, -1 when the request went out
    // and no complete answer came.
    int VerifyOrvoStatus(std::uint16_t port, std::int32_t& processId);

    // The console's program: base directory + "OrvoConsole".
    BString GetConsoleProgram() const;
    // Clears the stopping flag and starts the supervisor (the last step of Init).
    void StartSupervisor();
    // The supervisor's pace: it looks every kSupervisorTurns x pauseMs and asks a running
    // console whose last report is more than staleSeconds old (ConsoleLauncher's
    // kSupervisorPauseMs and kStaleSeconds unless changed here).
    void SetSupervisorTimes(unsigned pauseMs, std::time_t staleSeconds);
    // The manager's fixed pauses, shortened for tests (ConsoleLauncher::SetPauses).
    static void SetPauses(unsigned pauseMs, unsigned pollSpanMs = ConsoleLauncher::kPollSpanMs) {
        ConsoleLauncher::SetPauses(pauseMs, pollSpanMs);
    }
    // Runs the work on a worker of the manager (joined by Stop), so that a slow operation does
    // not hold the XML-RPC or web thread; false when no worker could be started.
    bool RunAside(std::function<void()> work);
    // Waits for every worker, poll thread and the supervisor (Stop does this).
    void JoinWorkers();

    // Asks the thread that runs the program's main loop to end it; the program then stops the
    // manager as on any other stop.
    static void PostQuitToServiceThread();

private:
    void VerifyInitiatedOrvos();
    void InitOrvo();

    // Steps of the start and stop sequences that the manager's XML-RPC server and its web
    // server carry out.
    bool InitXmlRpcServer();
    void StopXmlRpcServer();
    bool InitWebServer();
    void StopWebServer();

    // The settings, groups, sites and their states, with the configuration file.
    SiteTable table_;
    // How the removals begun by BeginRemoveOrvo went, with their refusals.
    mutable std::mutex removalsLock_;
    std::map<std::uint16_t, std::pair<Removal, SettingsCheck::Result>> removals_;
    mutable std::mutex versionLock_;
    BString consoleVersion_;
    // Set by the service thread (Init, Stop), polled by the others.
    StoppingFlag stopping_;
    ConsoleLauncher launcher_;
    ConsoleSupervisor supervisor_;
    // Declared after the parts its threads use, so that they are joined before those go.
    WorkerThreads workers_;
    // Writes the log's counts of repeated lines when their minute is over (the manager has no
    // loop of its own that would), from Init to Stop.
    LogFlusher logFlusher_;
    // Declared after the workers, so it stops before they are joined for good.
    std::unique_ptr<RpcServer> rpcServer_;
    std::unique_ptr<WebServer> webServer_;

    static std::atomic<MultiSiteManager*> instance_;
};
