// The manager's instance and group operations, its probes of consoles, and the launch,
// supervision and stop of console processes (a stand-in console program started for real).

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Manager/MultiSiteManager.h"
#include "Platform/FileSystem.h"
#include "Platform/SerialPort.h"
#include "Platform/Socket.h"
#include "Platform/Thread.h"
#include "XmlRpc/XmlRpcServer.h"
#include "XmlRpc/XmlRpcServerMethod.h"
#include "XmlRpc/XmlRpcValue.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using platform::Socket;

namespace {

constexpr auto kWait = std::chrono::seconds(30);

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

InstanceRecord Record(std::uint16_t id, const char* name, std::uint16_t port,
                      std::uint16_t group = 0) {
    InstanceRecord r;
    r.id = id;
    r.name = name;
    r.rpcPort = port;
    r.groupId = group;
    return r;
}

std::string Instances(const MultiSiteManager& m) {
    InstanceTable table;
    m.GetInstanceTable(table);
    std::ostringstream s;
    for (const auto& [id, r] : table)
        s << id << ':' << r.name.c_str() << ':' << r.rpcPort << ':' << r.groupId << ';';
    return s.str();
}

std::string Groups(const MultiSiteManager& m) {
    GroupTable table;
    m.GetGroupTable(table);
    std::ostringstream s;
    for (const auto& [id, name] : table)
        s << id << ':' << name.c_str() << ';';
    return s.str();
}

using test_support::FreePort;

class ManagerOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.SetBaseDirectory(dir.Dir().c_str());
        fs::create_directories(dir.Dir() + "Orvo");
    }
    std::string SiteDir(int id, const std::string& name) const {
        return dir.Dir() + "Orvo/I_" + std::to_string(id) + "_" + name;
    }
    std::string SavedFile() const {
        std::ifstream in(dir.Dir() + MultiSiteManager::kConfigFileName);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir dir;
    MultiSiteManager manager;
};

TEST_F(ManagerOpsTest, DefaultConfigProposesTheSmallestFreeId) {
    std::uint16_t port = 0, id = 0;
    manager.GetOrvoDefaultConfig(port, id);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(port, 50001);
    for (std::uint16_t i : {1, 2, 4})
        manager.AddOrvo(Record(i, ("S" + std::to_string(i)).c_str(), 50000 + i));
    manager.GetOrvoDefaultConfig(port, id);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(port, 50003);
}

TEST_F(ManagerOpsTest, RemoveOrvoKeepsTheLastInstanceAndDeletesOnlyItsOwnDirectory) {
    // Free ports: a removal first asks whoever answers on the site's port to stop.
    const std::uint16_t portOne = FreePort();
    std::uint16_t portTwo = FreePort();
    while (portTwo == portOne)
        portTwo = FreePort();
    const std::string one = "1:One:" + std::to_string(portOne) + ":0;";
    manager.AddOrvo(Record(1, "One", portOne));
    EXPECT_EQ(manager.RemoveOrvo(1), 0);
    EXPECT_EQ(Instances(manager), one);

    manager.AddOrvo(Record(2, "Two", portTwo));
    EXPECT_TRUE(fs::is_directory(SiteDir(2, "Two")));
    SettingsCheck::Result why;
    EXPECT_EQ(manager.RemoveOrvo(7, &why), 0) << "an unknown id is refused";
    EXPECT_EQ(why.Text(), "id: nenhum site tem o id 7");
    EXPECT_EQ(Instances(manager), one + "2:Two:" + std::to_string(portTwo) + ":0;");

    // Something outside the site directory, reachable through a link inside it, survives.
    const std::string outside = dir.Dir() + "outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/keep") << "x";
    std::ofstream(SiteDir(2, "Two") + "/Orvo.ini") << "x";
    fs::create_directory_symlink(outside, SiteDir(2, "Two") + "/link");

    EXPECT_EQ(manager.RemoveOrvo(2), 1);
    EXPECT_EQ(Instances(manager), one);
    EXPECT_FALSE(fs::exists(SiteDir(2, "Two")));
    EXPECT_TRUE(fs::exists(outside + "/keep"));
    StatusTable statuses;
    manager.GetStatusTable(statuses);
    EXPECT_EQ(statuses.count(2), 0U);
    EXPECT_EQ(SavedFile().find("Two"), std::string::npos);
}

TEST_F(ManagerOpsTest, ChangeOrvoRenamesTheDirectoryAndRefusesBadNames) {
    manager.AddOrvo(Record(3, "Old", 50003));
    std::ofstream(SiteDir(3, "Old") + "/Orvo.ini") << "settings";
    manager.UpdateStatus(3, INSTANCE_STATE_ON, 99);

    manager.ChangeOrvo(Record(3, "New", 50033, 2));
    EXPECT_EQ(Instances(manager), "3:New:50033:2;");
    EXPECT_FALSE(fs::exists(SiteDir(3, "Old")));
    EXPECT_TRUE(fs::exists(SiteDir(3, "New") + "/Orvo.ini"));
    StatusTable statuses;
    manager.GetStatusTable(statuses);
    EXPECT_STREQ(statuses[3].name.c_str(), "New");
    EXPECT_EQ(statuses[3].groupId, 2);
    EXPECT_EQ(statuses[3].rpcPort, 50033) << "no console runs: the next one starts there";
    EXPECT_NE(SavedFile().find("<Name>New</Name>"), std::string::npos);

    for (const char* bad : {"../x", "a/b", "..", "", "q\"q", "c:d"}) {
        manager.ChangeOrvo(Record(3, bad, 1, 1));
        EXPECT_EQ(Instances(manager), "3:New:50033:2;") << bad;
    }
    manager.ChangeOrvo(Record(9, "Nine", 1));
    EXPECT_EQ(Instances(manager), "3:New:50033:2;") << "an unknown id changes nothing";
    const std::string longName(SettingsCheck::kMaxNameChars + 1, 'n');
    manager.AddOrvo(Record(10, longName.c_str(), 1));
    EXPECT_EQ(Instances(manager), "3:New:50033:2;") << "a name too long for a directory";

    // A name needs something visible, and its directory must fit a file name of this machine,
    // where each character above ASCII takes two bytes.
    SettingsCheck::Result why;
    for (const std::string& bad : {std::string("   "), std::string("\xA0 \xA0"),
                                   std::string(200, '\xFF'), std::string(126, '\xE3')}) {
        EXPECT_FALSE(manager.AddOrvo(Record(11, bad.c_str(), 50011), &why)) << bad;
        EXPECT_EQ(why.field, SettingsCheck::kSiteName) << bad;
        EXPECT_FALSE(manager.ChangeOrvo(Record(3, bad.c_str(), 50033, 2))) << bad;
    }
    EXPECT_EQ(Instances(manager), "3:New:50033:2;");
    const std::string widest(125, '\xE3');  // "I_11_" and 250 bytes: 255
    EXPECT_TRUE(manager.AddOrvo(Record(11, widest.c_str(), 50011)));
    EXPECT_TRUE(fs::is_directory(SiteDir(11, platform::FileSystem::NameFromText(widest))));
    EXPECT_TRUE(manager.AddOrvo(Record(12, " a ", 50012)));
}

TEST_F(ManagerOpsTest, GroupOperationsFollowTheirRules) {
    manager.LoadConfig();  // the default group 0 "Principal"
    EXPECT_EQ(manager.RemoveGroup(0), MultiSiteManager::kGroupRemoved);
    EXPECT_EQ(Groups(manager), "0:Principal;") << "the only group stays";

    const std::string tooLong(SettingsCheck::kMaxNameChars + 1, 'g');
    for (const char* bad : {static_cast<const char*>(nullptr), "Principal", "Tab\there",
                            "Linha\nnova", tooLong.c_str()}) {
        EXPECT_EQ(manager.AddGroup(bad), 0) << (bad != nullptr ? bad : "null");
        EXPECT_EQ(manager.RenameGroup(0, bad), 0) << (bad != nullptr ? bad : "null");
    }
    EXPECT_EQ(Groups(manager), "0:Principal;");
    EXPECT_EQ(manager.AddGroup("Norte"), 1);
    EXPECT_EQ(manager.AddGroup("Sul"), 1);
    EXPECT_EQ(Groups(manager), "0:Principal;1:Norte;2:Sul;");
    EXPECT_EQ(manager.RemoveGroup(1), MultiSiteManager::kGroupRemoved);
    EXPECT_EQ(manager.AddGroup("Leste"), 1) << "takes the lowest free id";
    EXPECT_EQ(Groups(manager), "0:Principal;1:Leste;2:Sul;");

    // Each refusal says its rule.
    SettingsCheck::Result why;
    EXPECT_EQ(manager.RenameGroup(2, "Sul", &why), 0) << "its own name counts as taken";
    EXPECT_EQ(why.rule, SettingsCheck::kGroupNameUsed);
    EXPECT_EQ(why.otherId, 2);
    EXPECT_EQ(manager.RenameGroup(2, "Leste", &why), 0);
    EXPECT_EQ(why.rule, SettingsCheck::kGroupNameUsed);
    EXPECT_EQ(why.otherName, "Leste");
    EXPECT_EQ(manager.AddGroup("Leste", &why), 0);
    EXPECT_EQ(why.rule, SettingsCheck::kGroupNameUsed);
    EXPECT_EQ(manager.AddGroup(" ", &why), 0);
    EXPECT_EQ(why.rule, SettingsCheck::kNoVisibleCharacter);
    EXPECT_EQ(manager.RenameGroup(5, "Oeste", &why), 0);
    EXPECT_EQ(why.rule, SettingsCheck::kNoSuchGroup);
    EXPECT_EQ(manager.RenameGroup(2, nullptr), 0);
    EXPECT_EQ(manager.RenameGroup(2, "Oeste"), 1);
    EXPECT_EQ(Groups(manager), "0:Principal;1:Leste;2:Oeste;");

    manager.AddOrvo(Record(1, "Site", 50001, 2));
    EXPECT_EQ(manager.RemoveGroup(2), MultiSiteManager::kGroupInUse);
    EXPECT_EQ(manager.RemoveGroup(9), MultiSiteManager::kGroupMissing);

    for (int i = 3; i < MultiSiteManager::kMaxGroups; ++i)
        EXPECT_EQ(manager.AddGroup(("G" + std::to_string(i)).c_str()), 1);
    EXPECT_EQ(manager.AddGroup("One too many", &why), 0);
    EXPECT_EQ(why.rule, SettingsCheck::kNoFreeGroup);
    EXPECT_EQ(why.high, MultiSiteManager::kMaxGroups);
    EXPECT_NE(SavedFile().find("<Name>G19</Name>"), std::string::npos);
}

TEST_F(ManagerOpsTest, FindByNameAndVersions) {
    manager.AddOrvo(Record(2, "Beta", 50002));
    manager.AddOrvo(Record(1, "Alfa", 50001));
    std::uint16_t id = 0, port = 0;
    EXPECT_EQ(manager.FindOrvoByName("Beta", id, port), 1);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(port, 50002);
    EXPECT_EQ(manager.FindOrvoByName("beta", id, port), 0);

    const struct {
        const char* reported;
        const char* stored;
    } versions[] = {{"V3.00.07", "3.00.07"}, {"3.1", "3.1"}, {"aVbV", "abV"}, {nullptr, ""}};
    for (const auto& v : versions) {
        manager.SetOrvoConsoleVersion(v.reported);
        BString mine, console;
        manager.GetVersions(mine, console);
        EXPECT_STREQ(mine.c_str(), "3.00.07");
        EXPECT_STREQ(console.c_str(), v.stored);
    }
}

TEST_F(ManagerOpsTest, SerialPortListNamesTheTerminalsInAscendingOrder) {
    // COM3 is a pseudo-terminal, COM7 a device that is no terminal.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string links = dir.Dir() + "links";
    fs::create_directories(links);
    fs::create_symlink(ttyname(slave), links + "/COM3");
    fs::create_symlink("/dev/null", links + "/COM7");
    platform::SerialPort::SetLinkDirectory(links);

    BString ports;
    manager.GetSerialPorts(ports);
    platform::SerialPort::SetLinkDirectory("");
    close(slave);
    close(master);

    std::vector<int> numbers;
    std::stringstream list(ports.c_str());
    for (std::string name; std::getline(list, name, ';');) {
        ASSERT_EQ(name.rfind("COM", 0), 0U) << ports.c_str();
        numbers.push_back(std::stoi(name.substr(3)));
    }
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << ports.c_str();
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 3), numbers.end()) << ports.c_str();
    EXPECT_EQ(std::find(numbers.begin(), numbers.end(), 7), numbers.end()) << ports.c_str();
}

// A console stand-in inside the test: GetOrvoStatus answers what `reply` says.
class StatusMethod final : public XmlRpcServerMethod {
public:
    StatusMethod(XmlRpcServer* s, std::function<void(XmlRpcValue&)> reply)
        : XmlRpcServerMethod("GetOrvoStatus", s), reply_(std::move(reply)) {}
    void execute(XmlRpcValue&, XmlRpcValue& result) override { reply_(result); }

private:
    std::function<void(XmlRpcValue&)> reply_;
};

// StopOrvo answers true and is counted.
class StopMethod final : public XmlRpcServerMethod {
public:
    explicit StopMethod(XmlRpcServer* s) : XmlRpcServerMethod("StopOrvo", s) {}
    void execute(XmlRpcValue&, XmlRpcValue& result) override {
        result = true;
        ++calls;
    }
    std::atomic<int> calls{0};
};

class FakeConsole {
public:
    explicit FakeConsole(std::function<void(XmlRpcValue&)> reply)
        : method_(&server_, reply), stop_method_(&server_) {
        EXPECT_TRUE(server_.bindAndListen(0));
        thread_.Start([this] {
            while (!stop_.load())
                server_.work(0.05);
        });
    }
    ~FakeConsole() {
        stop_.store(true);
        thread_.Join();
        server_.shutdown();
    }
    std::uint16_t Port() const { return static_cast<std::uint16_t>(server_.getPort()); }
    int StopRequests() const { return stop_method_.calls.load(); }

private:
    XmlRpcServer server_;
    StatusMethod method_;
    StopMethod stop_method_;
    std::atomic<bool> stop_{false};
    platform::Thread thread_;
};

TEST(ManagerProbeTest, VerifyOrvoStatusTellsWhoAnsweredWhat) {
    DebugCapture capture;
    MultiSiteManager manager;
    std::int32_t pid = 0;

    const std::uint16_t nobody = FreePort();
    EXPECT_EQ(manager.VerifyOrvoStatus(nobody, pid), 0);
    EXPECT_TRUE(capture.Contains("VerifyOrvoStatus: " + std::to_string(nobody) + " : 0"));

    {
        FakeConsole on([](XmlRpcValue& r) {
            r[0] = 2;
            r[1] = 4321;
        });
        EXPECT_EQ(manager.VerifyOrvoStatus(on.Port(), pid), 2);
        EXPECT_EQ(pid, 4321);
    }
    {
        FakeConsole malformed([](XmlRpcValue& r) { r["State"] = 2; });
        pid = 5;
        EXPECT_EQ(manager.VerifyOrvoStatus(malformed.Port(), pid), 0);
        EXPECT_EQ(pid, 5);
    }
    {
        FakeConsole faulty([](XmlRpcValue&) { throw std::runtime_error("broken"); });
        EXPECT_EQ(manager.VerifyOrvoStatus(faulty.Port(), pid), 0);
    }
    {
        // Accepts the request and never answers: the request went out, no answer came.
        Socket::Handle listener = Socket::CreateTcp();
        ASSERT_TRUE(Socket::Bind(listener, Socket::kLoopback, 0));
        ASSERT_TRUE(Socket::Listen(listener, 4));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(manager.VerifyOrvoStatus(Socket::LocalPort(listener), pid), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        Socket::Close(listener);
    }
}

// The manager in a directory of its own with the stand-in console program as "OrvoConsole". Its
// pauses are short, and so is its status poll (six tries): the wait for a launched console's
// answer does not depend on it.
class LauncherTest : public ::testing::Test {
protected:
    static constexpr unsigned kPauseMs = 20;
    static constexpr unsigned kPollSpanMs = 100;

    void SetUp() override {
        MultiSiteManager::SetPauses(kPauseMs, kPollSpanMs);
        const std::string program = dir.Dir() + MultiSiteManager::kConsoleProgram;
        fs::copy_file(ORVO_CONSOLE_STANDIN, program);
        ::chmod(program.c_str(), 0700);
        manager.SetBaseDirectory(dir.Dir().c_str());
        fs::create_directories(dir.Dir() + "Orvo");
    }
    void TearDown() override {
        // Every stand-in still running is asked to stop, then the manager stops: its polls end
        // and its workers are joined. A stand-in that never listens is ended by its signal.
        InstanceTable table;
        manager.GetInstanceTable(table);
        for (const auto& [id, r] : table)
            manager.StopOrvoInstance(r);
        manager.Stop();
        for (const int pid : LaunchedPids()) {
            if (!Gone(pid)) ::kill(pid, SIGTERM);
        }
        for (const int pid : LaunchedPids())
            WaitUntil([pid] { return Gone(pid); });
        ConsoleLauncher::ResetCallTimes();
        ConsoleLauncher::SetConsoleEndWait(ConsoleLauncher::kConsoleEndWaitMs);
    }
    // The stand-ins started from now on behave so (console_standin.py's settings).
    void Standin(const std::string& settings) const {
        std::ofstream(dir.Dir() + "standin.json") << settings;
    }
    // The process ids of the stand-ins launched (for site `id`, or every site), in launch order.
    std::vector<int> LaunchedPids(int id = 0) const {
        std::vector<int> pids;
        for (const std::string& line : Launches()) {
            if (line.find("-version=1") != std::string::npos) continue;
            if (id != 0 && line.find("\"-id=" + std::to_string(id) + "\"") == std::string::npos)
                continue;
            const std::size_t at = line.find("\"pid\": ");
            if (at != std::string::npos) pids.push_back(std::stoi(line.substr(at + 7)));
        }
        return pids;
    }
    // Stand-ins of the site that run now.
    int Alive(int id) const {
        int alive = 0;
        for (const int pid : LaunchedPids(id))
            alive += Gone(pid) ? 0 : 1;
        return alive;
    }
    // The manager has asked the console it launched on the port at least `times` times, and
    // the console did not answer.
    static bool AskedUnanswered(DebugCapture& capture, std::uint16_t port, int times) {
        int asked = 0;
        const std::string line = "ainda n\xE3o responde na porta " + std::to_string(port);
        for (const auto& l : capture.Lines())
            asked += l.find(line) != std::string::npos ? 1 : 0;
        return asked >= times;
    }
    // The site is neither being started nor stopped, is recorded OFF, and none of its stand-ins
    // runs.
    bool Stopped(std::uint16_t id) {
        return !manager.IsBeingStarted(id) && StateOf(id) == INSTANCE_STATE_OFF && Alive(id) == 0;
    }
    static int CountLines(DebugCapture& capture, const std::string& line) {
        const auto lines = capture.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    static int CountLaunches(DebugCapture& capture) {
        int launches = 0;
        for (const auto& line : capture.Lines())
            launches += line.rfind("Launch  ", 0) == 0;
        return launches;
    }
    std::vector<std::string> Launches() const { return ReadLines(dir.Dir() + "launches.log"); }
    std::uint16_t StateOf(std::uint16_t id) {
        StatusTable statuses;
        manager.GetStatusTable(statuses);
        return statuses.count(id) != 0 ? statuses[id].state : 0xFFFF;
    }
    std::int32_t ProcessOf(std::uint16_t id) {
        StatusTable statuses;
        manager.GetStatusTable(statuses);
        return statuses.count(id) != 0 ? statuses[id].processId : 0;
    }
    static bool Gone(int pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, comm, state;
        return !(stat >> pidText >> comm >> state) || state == "Z";
    }

    TempDir dir;
    MultiSiteManager manager;
};

TEST_F(LauncherTest, StartLaunchesOnceWithTheConsoleCommandLineAndStopEndsIt) {
    DebugCapture capture;
    const std::uint16_t port = FreePort();
    manager.AddOrvo(Record(4, "Loja Centro-1", port));
    manager.StartOrvo(4);
    ASSERT_TRUE(WaitUntil([&] { return StateOf(4) == INSTANCE_STATE_HALF; }));
    const int pid = ProcessOf(4);
    EXPECT_GT(pid, 0);

    const auto launches = Launches();
    ASSERT_EQ(launches.size(), 1U);
    const std::string site = dir.Dir() + "Orvo/I_4_Loja Centro-1";
    const std::string argv = "\"argv\": [\"" + dir.Dir() + "OrvoConsole\", " +
                             "\"-name=\\\"Loja Centro-1\\\"\", \"-dir=\\\"" + site + "\\\"\", " +
                             "\"-portRpc=" + std::to_string(port) + "\", \"-id=4\", " +
                             "\"-serverRpcPort=0\"]";
    EXPECT_NE(launches[0].find(argv), std::string::npos) << launches[0];
    EXPECT_NE(launches[0].find("\"name\": \"Loja Centro-1\""), std::string::npos);
    EXPECT_NE(launches[0].find("\"fds\": []"), std::string::npos) << "nothing of ours leaks";
    EXPECT_NE(launches[0].find("\"stdin\": \"/dev/null\""), std::string::npos);
    EXPECT_TRUE(capture.Contains("Launch  " + dir.Dir() +
                                 "OrvoConsole OrvoConsole -name=\"Loja "
                                 "Centro-1\""));

    // The console answers: neither a start nor a start-all makes a second process. Each asks
    // it first (the launch that follows a silent console would come right after).
    manager.UpdateStatus(4, INSTANCE_STATE_OFF, 0);
    const std::string answered =
        "VerifyOrvoStatus: " + std::to_string(port) + " : " + std::to_string(INSTANCE_STATE_HALF);
    EXPECT_TRUE(manager.StartOrvo(4));
    EXPECT_TRUE(WaitUntil(
        [&] { return CountLines(capture, answered) == 1 && !manager.IsBeingStarted(4); }));
    EXPECT_TRUE(manager.StartAllOrvos(-1));
    EXPECT_TRUE(WaitUntil([&] { return CountLines(capture, answered) == 2; }));

    manager.StopOrvo(4);
    EXPECT_TRUE(WaitUntil([&] { return Gone(pid); }));
    EXPECT_EQ(CountLaunches(capture), 1);
    EXPECT_EQ(Launches().size(), 1U);
}

TEST_F(LauncherTest, VersionProbeRunsAtOnceWithTheVersionSwitch) {
    manager.LaunchOrvoConsole(Record(0, "nono", 0), true);
    ASSERT_TRUE(WaitUntil([&] { return Launches().size() == 1; }));
    EXPECT_NE(Launches()[0].find("\"-id=0\", \"-serverRpcPort=0\", \"-version=1\"]"),
              std::string::npos)
        << Launches()[0];
}

TEST_F(LauncherTest, StartAllTakesOnlyTheGroupAndRunsOneAtATime) {
    // A state question and a stop request get 250 ms instead of 1 s and 2 s: long against the
    // start-all calls below, which come at once, and the poll asks the stand-in again until it
    // answers.
    ConsoleLauncher::SetCallTimes(250, 250);
    // Instance 3's console answers its stop and goes on listening: the wait for its end gives up
    // soon.
    ConsoleLauncher::SetConsoleEndWait(500);
    DebugCapture capture;
    // Instance 1 listens and never answers: each question to it takes the full time.
    Socket::Handle silent = Socket::CreateTcp();
    ASSERT_TRUE(Socket::Bind(silent, Socket::kLoopback, 0));
    ASSERT_TRUE(Socket::Listen(silent, 8));
    const std::uint16_t silentPort = Socket::LocalPort(silent);
    // Instance 3 first answers as a running console of its own, which counts the stop requests
    // it is sent.
    auto north = std::make_unique<FakeConsole>([](XmlRpcValue& r) {
        r[0] = INSTANCE_STATE_HALF;
        r[1] = 4321;
    });
    manager.AddOrvo(Record(1, "Mudo", silentPort, 1));
    manager.AddOrvo(Record(2, "Sul", FreePort(), 2));
    manager.AddOrvo(Record(3, "Norte", north->Port(), 1));

    // Stop-all by group reaches only that group's consoles.
    manager.StopAllOrvos(2);
    manager.JoinWorkers();
    EXPECT_EQ(north->StopRequests(), 0);
    manager.StopAllOrvos(1);
    EXPECT_TRUE(WaitUntil([&] { return north->StopRequests() == 1; }));
    manager.JoinWorkers();
    north.reset();
    ASSERT_TRUE(manager.ChangeOrvo(Record(3, "Norte", FreePort(), 1)));

    manager.StartAllOrvos(1);
    manager.StartAllOrvos(1);  // dropped: the first one still runs
    manager.StartAllOrvos(2);  // dropped as well, whatever the group
    const std::string silentProbe = "VerifyOrvoStatus: " + std::to_string(silentPort) + " : -1";
    ASSERT_TRUE(WaitUntil([&] {
        return StateOf(3) == INSTANCE_STATE_HALF && CountLines(capture, silentProbe) == 2;
    }));
    // Instance 3 is the start-all's last (after the silent one and the other group's): the stop
    // ends the poll that follows its launch and joins the start-all, whose work is done.
    manager.Stop();
    Socket::Close(silent);

    const auto launches = Launches();
    ASSERT_EQ(launches.size(), 1U);
    EXPECT_NE(launches[0].find("\"-id=3\""), std::string::npos);
    EXPECT_EQ(CountLines(capture, silentProbe), 2) << "one start-all: its own probe and the "
                                                      "launcher's";
}

TEST_F(LauncherTest, SupervisorAsksOnlyStaleRunningConsolesAndMarksADeadOneOff) {
    DebugCapture capture;
    // The consoles do not report by themselves: only the manager's questions keep their state.
    std::ofstream(dir.Dir() + "standin.json") << "{\"push\": false}";
    // Instances 2 and 3 listen and never answer: a question to either would be seen.
    Socket::Handle silent = Socket::CreateTcp();
    ASSERT_TRUE(Socket::Bind(silent, Socket::kLoopback, 0));
    ASSERT_TRUE(Socket::Listen(silent, 8));
    const std::uint16_t silentPort = Socket::LocalPort(silent);
    // Two sites never share a port: instance 3 has a silent listener of its own.
    Socket::Handle silentToo = Socket::CreateTcp();
    ASSERT_TRUE(Socket::Bind(silentToo, Socket::kLoopback, 0));
    ASSERT_TRUE(Socket::Listen(silentToo, 8));
    const std::uint16_t silentTooPort = Socket::LocalPort(silentToo);
    const std::uint16_t port = FreePort();
    ASSERT_TRUE(manager.AddOrvo(Record(1, "Morre", port)));
    ASSERT_TRUE(manager.AddOrvo(Record(2, "Fresco", silentPort)));
    ASSERT_TRUE(manager.AddOrvo(Record(3, "Desligado", silentTooPort)));

    manager.StartOrvo(1);
    ASSERT_TRUE(WaitUntil([&] { return StateOf(1) == INSTANCE_STATE_HALF; }));
    manager.Stop();  // the status poll after the launch is over (the supervisor starts below)
    const int pid = ProcessOf(1);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return Gone(pid); }));

    // Taken for running: a start launches nothing.
    manager.StartOrvo(1);
    manager.JoinWorkers();
    EXPECT_EQ(Launches().size(), 1U);

    // Instance 2 reports all the time, instance 3 is OFF: neither is asked. Instance 1 goes
    // unreported for longer than a second and is asked.
    manager.SetSupervisorTimes(20, 1);
    manager.StartSupervisor();
    EXPECT_TRUE(WaitUntil([&] {
        manager.UpdateStatus(2, INSTANCE_STATE_ON, 22);
        return StateOf(1) == INSTANCE_STATE_OFF;
    }));
    EXPECT_TRUE(capture.Contains("VerifyOrvoStatus: " + std::to_string(port) + " : 0"));
    EXPECT_EQ(ProcessOf(1), 0);
    EXPECT_EQ(StateOf(2), INSTANCE_STATE_ON);
    EXPECT_EQ(StateOf(3), INSTANCE_STATE_OFF);
    for (const auto& line : capture.Lines()) {
        EXPECT_EQ(line.find("VerifyOrvoStatus: " + std::to_string(silentPort)), std::string::npos);
        EXPECT_EQ(line.find("VerifyOrvoStatus: " + std::to_string(silentTooPort)),
                  std::string::npos);
    }

    // Now OFF, it can be started again.
    manager.StartOrvo(1);
    EXPECT_TRUE(WaitUntil([&] { return Launches().size() == 2; }));
    // It answers before the test ends, so that the stop at its end reaches it.
    EXPECT_TRUE(WaitUntil([&] {
        std::int32_t processId = 0;
        return manager.VerifyOrvoStatus(port, processId) > 0;
    }));
    manager.Stop();
    Socket::Close(silent);
    Socket::Close(silentToo);
}

// Consoles slow to answer, or that never do; and starts and stops asked one after the other. Suites
// of their own, so that they run beside the others.
class SlowConsoleTest : public LauncherTest {};
class LastWordTest : public LauncherTest {};

// A console that opens its port long after its launch (a real one waits for its applications,
// longer on a busy machine) keeps its site's start until it answers: a second start, asked when
// the status poll's tries are long spent, is refused and launches no twin.
TEST_F(SlowConsoleTest, AConsoleSlowToOpenItsPortGetsNoTwin) {
    // Six tries 20 ms apart (the fixture's), and a stand-in that opens its port a second after
    // its start.
    Standin("{\"listen_delay\": 1.0}");
    DebugCapture capture;
    const std::uint16_t port = FreePort();
    ASSERT_TRUE(manager.AddOrvo(Record(1, "Lento", port)));
    EXPECT_TRUE(manager.StartOrvo(1));
    ASSERT_TRUE(WaitUntil([&] { return AskedUnanswered(capture, port, 12); }))
        << "asked past its tries";
    EXPECT_TRUE(manager.IsBeingStarted(1));
    EXPECT_FALSE(manager.StartOrvo(1));
    EXPECT_TRUE(capture.Contains("StartOrvo recusado: id: o site 1 j\xE1 est\xE1 sendo iniciado"));
    EXPECT_TRUE(manager.StartAllOrvos(-1));
    ASSERT_TRUE(WaitUntil([&] { return StateOf(1) == INSTANCE_STATE_HALF; }));
    EXPECT_TRUE(WaitUntil([&] { return !manager.IsBeingStarted(1); }));
    EXPECT_TRUE(manager.StartOrvo(1)) << "it runs: nothing to start";
    manager.JoinWorkers();
    EXPECT_EQ(LaunchedPids(1).size(), 1U);
    EXPECT_EQ(ProcessOf(1), LaunchedPids(1)[0]);
}

// A console that never opens its port holds its site's start for as long as it runs; one that ends
// before it opens its port ends the start, and the site shows OFF. Never two at once.
TEST_F(SlowConsoleTest, AConsoleThatNeverAnswersHoldsItsStartUntilItsProcessEnds) {
    DebugCapture capture;
    const std::uint16_t port = FreePort();
    ASSERT_TRUE(manager.AddOrvo(Record(1, "Mudo", port)));
    const std::string ended = "StartOrvo: o console de Mudo (1) terminou antes de responder";

    // Never listens: refused starts meanwhile; its end (here a signal) ends the start.
    Standin("{\"never_listen\": true}");
    ASSERT_TRUE(manager.StartOrvo(1));
    // Asked past the poll's tries, and the stand-in has said it runs (an interpreter that starts
    // slowly on a busy machine is already asked while it loads).
    ASSERT_TRUE(WaitUntil(
        [&] { return AskedUnanswered(capture, port, 12) && LaunchedPids(1).size() == 1; }));
    EXPECT_FALSE(manager.StartOrvo(1));
    EXPECT_TRUE(manager.IsBeingStarted(1));
    EXPECT_EQ(StateOf(1), INSTANCE_STATE_OFF);
    ASSERT_EQ(LaunchedPids(1).size(), 1U);
    ::kill(LaunchedPids(1)[0], SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return Stopped(1); }));
    EXPECT_EQ(CountLines(capture, ended + " na porta " + std::to_string(port)), 1);

    // Ends early, before its port is open: the start is over, the site OFF.
    Standin("{\"exit_after\": 0.3}");
    ASSERT_TRUE(manager.StartOrvo(1));
    EXPECT_TRUE(WaitUntil([&] { return LaunchedPids(1).size() == 2 && Stopped(1); }));
    EXPECT_EQ(CountLines(capture, ended + " na porta " + std::to_string(port)), 2);

    // And a console that answers starts as any other.
    Standin("{}");
    ASSERT_TRUE(manager.StartOrvo(1));
    EXPECT_TRUE(WaitUntil([&] { return StateOf(1) == INSTANCE_STATE_HALF; }));
    EXPECT_EQ(LaunchedPids(1).size(), 3U);
    EXPECT_EQ(Alive(1), 1);
}

// The administrator's last word wins: a stop asked 0.1 to 1 s after a start (before the console
// answered, or after) ends with the site stopped and no console left running.
TEST_F(LastWordTest, AStopAskedDuringAStartWins) {
    Standin("{\"listen_delay\": 0.5}");
    DebugCapture capture;
    const double delays[] = {0.1, 0.5, 1.0};
    for (std::uint16_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(manager.AddOrvo(Record(id, ("S" + std::to_string(id)).c_str(), FreePort())));
    const auto start = std::chrono::steady_clock::now();
    for (std::uint16_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(manager.StartOrvo(id));
    for (std::uint16_t id = 1; id <= 3; ++id) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(delays[id - 1]));
        EXPECT_TRUE(manager.StopOrvo(id)) << id;
    }
    for (std::uint16_t id = 1; id <= 3; ++id) {
        EXPECT_TRUE(WaitUntil([&] { return Stopped(id) && !manager.IsBeingStopped(id); })) << id;
        EXPECT_LE(LaunchedPids(id).size(), 1U) << id;
    }
    EXPECT_TRUE(
        capture.Contains("StopOrvo: o site 1 est\xE1 sendo iniciado; seu console ser\xE1 "
                         "parado assim que responder"));

    // Start, stop, start: the start goes on and the site runs.
    ASSERT_TRUE(manager.StartOrvo(1));
    EXPECT_TRUE(manager.StopOrvo(1));
    EXPECT_TRUE(manager.StartOrvo(1));
    EXPECT_TRUE(WaitUntil([&] { return StateOf(1) == INSTANCE_STATE_HALF; }));
    manager.JoinWorkers();
    EXPECT_EQ(StateOf(1), INSTANCE_STATE_HALF);
    EXPECT_EQ(Alive(1), 1);
}

// A stop-all asked 0.1 to 1 s after a start-all of the same sites: every site ends stopped, the
// ones the start-all had not reached yet are not started at all.
TEST_F(LastWordTest, AStopAllAskedDuringAStartAllWins) {
    Standin("{\"listen_delay\": 0.5}");
    for (std::uint16_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(manager.AddOrvo(Record(id, ("S" + std::to_string(id)).c_str(), FreePort())));
    for (const double delay : {0.1, 0.5, 1.0}) {
        SCOPED_TRACE(delay);
        ASSERT_TRUE(manager.StartAllOrvos(-1));
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        EXPECT_TRUE(manager.StopAllOrvos(-1));
        for (std::uint16_t id = 1; id <= 3; ++id) {
            EXPECT_TRUE(WaitUntil([&] { return Stopped(id) && !manager.IsBeingStopped(id); }))
                << id;
        }
        // The start-all and stop-all are over: the next round may ask them again.
        manager.JoinWorkers();
    }
}

// A removal asked 0.1 to 1 s after a start: the site goes, and its console with it; a console that
// does not answer within the removal's wait refuses the removal with a line that says so.
TEST_F(LastWordTest, ARemovalAskedDuringAStartTakesTheConsoleWithItOrSaysWhyNot) {
    Standin("{\"listen_delay\": 0.5}");
    for (std::uint16_t id = 1; id <= 4; ++id)
        ASSERT_TRUE(manager.AddOrvo(Record(id, ("S" + std::to_string(id)).c_str(), FreePort())));
    for (std::uint16_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(manager.StartOrvo(id));
    const double delays[] = {0.1, 0.5, 1.0};
    int removed[3] = {};
    std::vector<std::thread> removals;
    for (int i = 0; i < 3; ++i) {
        removals.emplace_back([&, i] {
            std::this_thread::sleep_for(std::chrono::duration<double>(delays[i]));
            removed[i] = manager.RemoveOrvo(static_cast<std::uint16_t>(i + 1));
        });
    }
    for (auto& t : removals)
        t.join();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(removed[i], 1) << i + 1;
        EXPECT_TRUE(WaitUntil([&] { return Alive(i + 1) == 0; })) << i + 1;
    }
    InstanceTable left;
    manager.GetInstanceTable(left);
    EXPECT_EQ(left.size(), 1U);

    // A console that never answers, and a wait shorter than its start: refused, with the line;
    // the site stays, and its start is stopped once it ends.
    ConsoleLauncher::SetConsoleEndWait(300);
    Standin("{\"never_listen\": true}");
    ASSERT_TRUE(manager.AddOrvo(Record(5, "Mudo", FreePort())));
    DebugCapture capture;
    ASSERT_TRUE(manager.StartOrvo(5));
    ASSERT_TRUE(WaitUntil([&] { return LaunchedPids(5).size() == 1; }));
    SettingsCheck::Result why;
    EXPECT_EQ(manager.RemoveOrvo(5, &why), 0);
    EXPECT_EQ(why.Text(),
              "id: o site 5 est\xE1 sendo iniciado e seu console n\xE3o respondeu em "
              "300 ms; ser\xE1 parado assim que responder, e o site n\xE3o foi "
              "removido");
    EXPECT_TRUE(capture.Contains("RemoveOrvo recusado: " + why.Text()));
    manager.GetInstanceTable(left);
    EXPECT_EQ(left.count(5), 1U);
    ::kill(LaunchedPids(5)[0], SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return Stopped(5); }));
}

TEST_F(LauncherTest, ConsoleProgramMissingLaunchesNothingAndSaysWhy) {
    DebugCapture capture;
    fs::remove(dir.Dir() + "OrvoConsole");
    manager.AddOrvo(Record(1, "Site", FreePort()));
    manager.StartOrvo(1);
    manager.JoinWorkers();
    EXPECT_TRUE(capture.Contains("OrvoConsole não iniciado: No such file or directory"));
    EXPECT_EQ(StateOf(1), INSTANCE_STATE_OFF);
}

}  // namespace
