#pragma once
// The one main object of OrvoMultiSite: the manager's settings, the tables of console instances,
// of their last known states and of groups, the lock that guards them, and the configuration
// file "OrvoMultiSiteConfig.xml" in the manager's directory.
//
// Configuration file (numbers in decimal, booleans "TRUE"/"FALSE"):
//   <OrvoMultiSiteMaldren>
//     <XmlRpcPort> <HttpServerPort> <PasswordEncrypted> <AutoStartOrvo>
//     <Grupos> <Grupo> <Id/> <Name/> </Grupo> ... </Grupos>               ascending id
//     <OrvoInstances> <Orvo> <Identity/> <Name/> <XmlRpcPort/> <GrupoId/> </Orvo> ...
//   </OrvoMultiSiteMaldren>
// The file is replaced atomically and holds the password digest, so it is readable by the
// manager's user only.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Manager/GroupTable.h"
#include "Manager/InstanceRecord.h"
#include "Manager/RpcServer.h"
#include "Manager/SettingsCheck.h"
#include "Manager/StatusRecord.h"
#include "Manager/Web/WebServer.h"
#include "Manager/WorkerThreads.h"
#include "RTOS/Semaforo.h"
#include "Util/BString.h"

class MultiSiteManager {
public:
    static constexpr const char* kConfigFileName = "OrvoMultiSiteConfig.xml";
    static constexpr const char* kRootElement = "OrvoMultiSiteMaldren";
    static constexpr const char* kInstancesDirectory = "Orvo";
    static constexpr std::uint16_t kDefaultXmlRpcPort = 8181;
    static constexpr std::uint16_t kDefaultHttpServerPort = 8180;
    static constexpr std::uint16_t kDefaultGroupId = 0;
    static constexpr const char* kDefaultGroupName = "Principal";
    static constexpr const char* kDefaultInstancePrefix = "Default";
    static constexpr std::uint16_t kDefaultInstanceId = 1;
    static constexpr std::uint16_t kDefaultInstancePort = 50001;
    static constexpr std::uint16_t kMaxGroups = 20;
    static constexpr unsigned kStartPauseMs = 500;
    static constexpr unsigned kStopPauseMs = 1000;
    static constexpr const char* kManagerVersion = "3.00.07";
    static constexpr const char* kConsoleProgram = "OrvoConsole";
    static constexpr std::uint16_t kConsolePortBase = 50000;
    // The port list asks for "COM1" to "COM255".
    static constexpr int kMaxSerialPortNumber = 255;
    // Console calls: the state question and the stop request.
    static constexpr double kStatusTimeoutSeconds = 1.0;
    static constexpr double kStopTimeoutSeconds = 2.0;
    // A status poll asks up to kPollTries times, kPollPauseMs apart.
    static constexpr int kPollTries = 4;
    static constexpr unsigned kPollPauseMs = 1000;
    // The supervisor wakes every kSupervisorTurns x kSupervisorPauseMs and probes a running
    // instance whose last report is older than kStaleSeconds.
    static constexpr int kSupervisorTurns = 5;
    static constexpr unsigned kSupervisorPauseMs = 1000;
    static constexpr std::time_t kStaleSeconds = 30;
    static constexpr unsigned kStopAllPauseMs = 200;
    // The fixed pauses (start, stop, between the status poll's tries, between the consoles of a
    // stop-all) are the k* values above unless SetPauses changes them once, before a manager
    // starts: each becomes `pauseMs`, and the status poll asks as many times as keeps it going
    // for `pollSpanMs`. Tests shorten them (the program from ORVO_MANAGER_PAUSE_MS).
    static constexpr unsigned kPollSpanMs = (kPollTries - 1) * kPollPauseMs;
    static void SetPauses(unsigned pauseMs, unsigned pollSpanMs = kPollSpanMs);
    // Removing a site whose console runs: the console is asked to stop and has this long to
    // end, looked at every kConsoleEndPollMs.
    static constexpr unsigned kConsoleEndWaitMs = 10000;
    static constexpr unsigned kConsoleEndPollMs = 250;
    // Group removal answers.
    static constexpr int kGroupRemoved = 0;
    static constexpr int kGroupInUse = 100;
    static constexpr int kGroupMissing = 200;
    // The configuration file could not take the removal; the group stays.
    static constexpr int kGroupNotSaved = 300;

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
    void SetOrvoStatus(std::uint16_t id, int running, int linkUp, std::int32_t processId);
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
    // console runs and does not end within kConsoleEndWaitMs of a stop request. A running
    // console is stopped first, so that no console is left running without its site.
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
    // id / no such id, a file that could not be written).
    int AddGroup(const char* name);
    int RenameGroup(std::uint8_t id, const char* name);
    // 0 removed (or the only group, which stays), 100 the group is in use, 200 no such group,
    // 300 the file could not be written (the group stays).
    int RemoveGroup(std::uint8_t id);

    // The serial port names of this machine, separated by ';' ("COM1;COM3").
    void GetSerialPorts(BString& out) const;
    // The manager's version and the console version last reported.
    void GetVersions(BString& manager, BString& console) const;
    // Stores the version a console reported, without its first 'V'.
    void SetOrvoConsoleVersion(const char* text);

    // A start request runs on a worker of its own and returns at once; false for an id that
    // does not exist or a site being removed.
    bool StartOrvo(std::uint16_t id);
    void StartOrvoInstance(const InstanceRecord& record);
    // Asks the site's console to stop, on its port, and waits for its answer: true when the
    // console was reached (it then shuts down), false for an id that does not exist or when no
    // console answered there (logged).
    bool StopOrvo(std::uint16_t id);
    bool StopConsole(const InstanceRecord& record);
    // The same request on a worker of its own, returning at once.
    void StopOrvoInstance(const InstanceRecord& record);
    // group -1: every instance. A request while the previous one of its kind runs is dropped.
    void StartAllOrvos(int group);
    void StopAllOrvos(int group);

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
    // console whose last report is more than staleSeconds old (kSupervisorPauseMs and
    // kStaleSeconds unless changed here, before it starts).
    void SetSupervisorTimes(unsigned pauseMs, std::time_t staleSeconds);
    // Runs the work on a worker of the manager (joined by Stop), so that a slow operation does
    // not hold the XML-RPC or web thread; false when no worker could be started.
    bool RunAside(std::function<void()> work);
    // Waits for every worker, poll thread and the supervisor (Stop does this).
    void JoinWorkers();

    // Asks the thread that runs the program's main loop to end it; the program then stops the
    // manager as on any other stop.
    static void PostQuitToServiceThread();

private:
    // Holds the table lock for a scope.
    class TableLock {
    public:
        explicit TableLock(Semaforo& lock) : lock_(lock), held_(lock.Pend() != 0) {}
        ~TableLock() {
            if (held_) lock_.Post();
        }
        TableLock(const TableLock&) = delete;
        TableLock& operator=(const TableLock&) = delete;

    private:
        Semaforo& lock_;
        bool held_;
    };

    bool SaveConfigLocked();
    // LaunchOrvoConsole's work on the site as it is; `launched` when a console was started and
    // its poll follows (which ends the site's start).
    void LaunchConsole(const InstanceRecord& record, bool versionMode, bool& launched);
    // One start of the site is over.
    void EndStarting(std::uint16_t id);
    // SaveConfigLocked for a change already made in memory: on failure `undo` puts memory back
    // and `why` says the file could not take it.
    template <typename Undo>
    bool CommitLocked(Undo undo, SettingsCheck::Result* why);
    void UpdateStatusLocked(std::uint16_t id, std::uint16_t state, std::int32_t processId);
    // Asks the console on the record's port to stop when one answers there, and waits for its
    // end; true when no console runs there (any more).
    bool StopConsoleAndWait(const InstanceRecord& record);
    static void Refuse(SettingsCheck::Result* why, const SettingsCheck::Result& result,
                       const char* operation);
    static BString InstanceDirectory(const BString& root, std::uint16_t id, const char* name);
    void VerifyInitiatedOrvos();
    void InitOrvo();

    // Steps of the start and stop sequences that the manager's XML-RPC server and its web
    // server carry out; they do nothing until those exist.
    bool InitXmlRpcServer();
    void StopXmlRpcServer();
    bool InitWebServer();
    void StopWebServer();

    void StartStatusPollThread(std::uint16_t id, std::uint16_t port);
    // Thread bodies.
    // `answered` (when given) runs once: at the console's first answer, or when the poll ends.
    void StatusPollThread(std::uint16_t id, std::uint16_t port,
                          const std::function<void()>& answered = {});
    void SupervisorThread();
    // True when the console answered the stop request.
    bool StopOrvoThread(const InstanceRecord& record);
    void StartAllOrvosThread(int group);
    void StopAllOrvosThread(int group);
    // Pauses ms, in short steps, leaving early when the stopping flag is set.
    void PauseUnlessStopping(unsigned ms) const;

    // Everything below is guarded by lock_.
    mutable Semaforo lock_;
    int autoStart_ = 0;
    BString baseDirectory_;
    BString instancesRoot_;
    std::uint16_t xmlRpcPort_ = 0;
    std::uint16_t httpServerPort_ = 0;
    BString passwordDigest_;
    InstanceTable instances_;
    // Sites whose removal is under way: not started again meanwhile.
    std::set<std::uint16_t> removing_;
    // How the removals begun by BeginRemoveOrvo went, with their refusals.
    std::map<std::uint16_t, std::pair<Removal, SettingsCheck::Result>> removals_;
    // Sites being started (the count of starts under way): from the launcher's probe until the
    // poll after a launch ends; their port and name do not change meanwhile.
    std::map<std::uint16_t, int> starting_;
    StatusTable statuses_;
    GroupTable groups_;
    BString consoleVersion_;

    // Single-flight flags of start-all and stop-all.
    std::atomic<bool> startAllRunning_{false};
    std::atomic<bool> stopAllRunning_{false};
    // Written by the service thread (Init, Stop), polled by the others.
    std::atomic<bool> stopping_{false};
    // Wakes the threads that pause while the manager runs, when it stops.
    mutable std::mutex stopLock_;
    mutable std::condition_variable stopSignal_;
    std::atomic<unsigned> supervisorPauseMs_{kSupervisorPauseMs};
    std::atomic<std::time_t> staleSeconds_{kStaleSeconds};
    WorkerThreads workers_;
    // Declared after the workers, so it stops before they are joined for good.
    std::unique_ptr<RpcServer> rpcServer_;
    std::unique_ptr<WebServer> webServer_;

    static std::atomic<MultiSiteManager*> instance_;
    // The pauses as SetPauses left them.
    static std::atomic<unsigned> startPauseMs_;
    static std::atomic<unsigned> stopPauseMs_;
    static std::atomic<unsigned> pollPauseMs_;
    static std::atomic<int> pollTries_;
    static std::atomic<unsigned> stopAllPauseMs_;
};
