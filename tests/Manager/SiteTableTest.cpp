// The manager's site table on its own: a configuration file that cannot be used, and the marks
// that keep a site still while it starts or is removed.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "Manager/MultiSiteConfigFile.h"
#include "Manager/SiteTable.h"
#include "support/DebugCapture.h"
#include "support/FileText.h"
#include "support/TempDir.h"

namespace {

using test_support::ReadAll;
using test_support::WriteAll;

std::string Show(const InstanceTable& instances) {
    std::ostringstream s;
    for (const auto& [id, r] : instances)
        s << id << ':' << r.name.c_str() << ':' << r.rpcPort << ':' << r.groupId << ';';
    return s.str();
}

std::string Show(const MultiSiteConfigFile::Contents& c) {
    std::ostringstream s;
    s << c.xmlRpcPort << ' ' << c.httpServerPort << ' ' << c.passwordDigest.c_str() << ' '
      << c.autoStart << " [";
    for (const auto& [id, name] : c.groups)
        s << id << ':' << name.c_str() << ';';
    s << "] [" << Show(c.instances) << ']';
    return s.str();
}

TEST(MultiSiteConfigFileTest, AFileThatCannotBeUsedGivesTheDefaultsAndIsKeptAside) {
    TempDir dir;
    DebugCapture log;
    const std::string path = dir.Dir() + MultiSiteConfigFile::kFileName;
    const std::string aside = path + ".ilegivel";
    const std::string defaults = Show(MultiSiteConfigFile::Defaults());
    struct Case {
        const char* file;  // null: no file
        const char* why;
    } cases[] = {
        {nullptr, "no file"},
        {"", "an empty file"},
        {"<OrvoMultiSiteMaldren><XmlRpcPort>1</XmlRpcPort>", "cut short"},
        {"<Other><XmlRpcPort>9000</XmlRpcPort></Other>", "a root of another name"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(path);
        std::filesystem::remove(aside);
        if (c.file != nullptr) WriteAll(path, c.file);
        MultiSiteConfigFile::Contents loaded;
        loaded.xmlRpcPort = 1;
        EXPECT_FALSE(MultiSiteConfigFile::Load(path.c_str(), loaded)) << c.why;
        EXPECT_EQ(Show(loaded), defaults) << c.why;
        if (c.file == nullptr) continue;
        // The first save writes the defaults; the administrator's bytes stay in the copy.
        EXPECT_TRUE(MultiSiteConfigFile::Save(path.c_str(), loaded)) << c.why;
        EXPECT_EQ(ReadAll(aside), c.file) << c.why;
        EXPECT_TRUE(log.Contains("LoadConfig: " + path +
                                 " ilegível, valores padrão; guardado como " + aside))
            << c.why;
    }
    // A second unusable file does not take the place of the first one's copy.
    WriteAll(path, "primeiro");
    std::filesystem::remove(aside);
    MultiSiteConfigFile::Contents loaded;
    MultiSiteConfigFile::Load(path.c_str(), loaded);
    WriteAll(path, "segundo");
    MultiSiteConfigFile::Load(path.c_str(), loaded);
    EXPECT_EQ(ReadAll(aside), "primeiro");
    EXPECT_EQ(ReadAll(aside + "-1"), "segundo");
}

class SiteTableTest : public ::testing::Test {
protected:
    const InstanceRecord um{.name = "Um", .id = 1, .rpcPort = 50001};
    const InstanceRecord dois{.name = "Dois", .id = 2, .rpcPort = 50002};

    void SetUp() override {
        sites.SetBaseDirectory(dir.Dir().c_str());
        sites.LoadConfig();
        ASSERT_TRUE(sites.AddOrvo(um));
        ASSERT_TRUE(sites.AddOrvo(dois));
    }
    std::string Instances() const {
        InstanceTable table;
        sites.GetInstanceTable(table);
        return Show(table);
    }
    static InstanceRecord With(InstanceRecord record, const char* name, std::uint16_t port,
                               std::uint16_t group = 0) {
        record.name = name;
        record.rpcPort = port;
        record.groupId = group;
        return record;
    }

    TempDir dir;
    DebugCapture log;
    SiteTable sites;
};

TEST_F(SiteTableTest, ASiteBeingStartedKeepsItsPortAndNameUntilItsStartIsOver) {
    ASSERT_EQ(sites.AddGroup("Norte"), 1);
    InstanceRecord asked;
    std::uint64_t mark = 0;
    ASSERT_EQ(sites.BeginStart(1, asked, 0, &mark), SiteTable::StartMark::kBegun);
    EXPECT_EQ(asked.rpcPort, 50001);
    SettingsCheck::Result why;
    EXPECT_FALSE(sites.ChangeOrvo(With(um, "Um", 50011), asked, false, &why));
    EXPECT_EQ(why.rule, SettingsCheck::kSiteRunning);
    EXPECT_FALSE(sites.ChangeOrvo(With(um, "Outro", 50001), asked, false));
    EXPECT_TRUE(sites.ChangeOrvo(With(um, "Um", 50001, 1), asked, false)) << "its group may";

    // One start at a time: a second one is refused and says why. The console's report of its
    // start ends the start.
    EXPECT_EQ(sites.BeginStart(1, asked), SiteTable::StartMark::kStarting);
    EXPECT_EQ(SiteTable::StartRefusal(1, SiteTable::StartMark::kStarting).Text(),
              "id: o site 1 j\xE1 est\xE1 sendo iniciado");
    EXPECT_FALSE(sites.ChangeOrvo(With(um, "Um", 50011, 1), asked, false));
    EXPECT_TRUE(sites.SetOrvoStatus(1, INSTANCE_STATE_HALF, 77));
    EXPECT_FALSE(sites.IsBeingStarted(1));
    EXPECT_TRUE(sites.ChangeOrvo(With(um, "Um", 50011, 1), asked, false));
    EXPECT_EQ(Instances(), "1:Um:50011:1;2:Dois:50002:0;");

    // The end of a start that is over already leaves a later start alone.
    std::uint64_t later = 0;
    ASSERT_EQ(sites.BeginStart(1, asked, 0, &later), SiteTable::StartMark::kBegun);
    InstanceRecord stop;
    EXPECT_FALSE(sites.EndStart(1, mark, &stop));
    EXPECT_TRUE(sites.IsBeingStarted(1));
    EXPECT_FALSE(sites.EndStart(1, later, &stop)) << "no stop was asked";
    EXPECT_FALSE(sites.IsBeingStarted(1));

    // A console that reports while a stop waits for its start: the start goes on, to stop it.
    ASSERT_EQ(sites.BeginStart(1, asked, 0, &mark), SiteTable::StartMark::kBegun);
    ASSERT_EQ(sites.BeginStop(1, asked), SiteTable::StopMark::kHandedToStart);
    EXPECT_TRUE(sites.SetOrvoStatus(1, INSTANCE_STATE_HALF, 77));
    EXPECT_TRUE(sites.IsBeingStarted(1));
    EXPECT_TRUE(sites.EndStart(1, mark, &stop));
    sites.EndStop(1);

    // A console that answered, or a record changed since the question: refused as well.
    EXPECT_FALSE(sites.ChangeOrvo(With(dois, "Dois", 50022), dois, true));
    EXPECT_FALSE(sites.ChangeOrvo(With(dois, "Dois", 50022), With(dois, "Dois", 50099), false));
    EXPECT_TRUE(sites.ChangeOrvo(With(dois, "Dois", 50022), dois, false));
}

TEST_F(SiteTableTest, ASiteIsBeingStoppedUntilEveryStopIsOver) {
    InstanceRecord record;
    using Stop = SiteTable::StopMark;
    EXPECT_EQ(sites.BeginStop(9, record), Stop::kUnknown) << "no such site";
    ASSERT_EQ(sites.BeginStop(2, record), Stop::kBegun);
    ASSERT_EQ(sites.BeginStop(2, record), Stop::kBegun);
    EXPECT_EQ(record.rpcPort, 50002);
    EXPECT_TRUE(sites.IsBeingStopped(2));
    EXPECT_FALSE(sites.IsBeingStopped(1));
    sites.EndStop(2);
    EXPECT_TRUE(sites.IsBeingStopped(2)) << "one stop is still under way";
    sites.EndStop(2);
    EXPECT_FALSE(sites.IsBeingStopped(2));
}

// Starts and stops asked one after the other, as an administrator changes his mind: the last word
// asked of the site is what happens to it.
TEST_F(SiteTableTest, TheLastWordAskedOfASiteWins) {
    using Start = SiteTable::StartMark;
    using Stop = SiteTable::StopMark;
    InstanceRecord record;
    InstanceRecord stop;
    std::uint64_t mark = 0;

    // A stop during a start is handed to it: the start's end turns into the site's stop.
    ASSERT_EQ(sites.BeginStart(1, record, 0, &mark), Start::kBegun);
    EXPECT_EQ(sites.BeginStop(1, record), Stop::kHandedToStart);
    EXPECT_FALSE(sites.IsBeingStopped(1)) << "the start stops it";
    EXPECT_TRUE(sites.StopWanted(1));
    ASSERT_TRUE(sites.EndStart(1, mark, &stop));
    EXPECT_EQ(stop.rpcPort, 50001);
    EXPECT_FALSE(sites.IsBeingStarted(1));
    EXPECT_TRUE(sites.IsBeingStopped(1)) << "no moment in which a start finds it neither";
    sites.EndStop(1);

    // Before it launched anything, the start turns into the stop only while that stop stands.
    ASSERT_EQ(sites.BeginStart(1, record, 0, &mark), Start::kBegun);
    EXPECT_FALSE(sites.StopInsteadOfStart(1, mark, stop));
    EXPECT_TRUE(sites.IsBeingStarted(1)) << "no stop asked: the start goes on";
    EXPECT_EQ(sites.BeginStop(1, record), Stop::kHandedToStart);
    EXPECT_TRUE(sites.StopInsteadOfStart(1, mark, stop));
    EXPECT_FALSE(sites.IsBeingStarted(1));
    EXPECT_TRUE(sites.IsBeingStopped(1));
    sites.EndStop(1);

    // Start, stop, start: the second start withdraws the stop, and the start under way goes on.
    ASSERT_EQ(sites.BeginStart(1, record, 0, &mark), Start::kBegun);
    EXPECT_EQ(sites.BeginStop(1, record), Stop::kHandedToStart);
    EXPECT_EQ(sites.BeginStart(1, record), Start::kResumed);
    EXPECT_FALSE(sites.StopWanted(1));
    EXPECT_FALSE(sites.StopInsteadOfStart(1, mark, stop));
    EXPECT_EQ(sites.BeginStart(1, record), Start::kStarting) << "one start at a time";
    EXPECT_FALSE(sites.EndStart(1, mark, &stop));
    EXPECT_FALSE(sites.IsBeingStopped(1));

    // A start-all asked before a stop: its turn at the site starts nothing; one asked after it
    // starts the site.
    const std::uint64_t startAll = sites.NewWord();
    ASSERT_EQ(sites.BeginStop(2, record), Stop::kBegun);
    sites.EndStop(2);
    EXPECT_EQ(sites.BeginStart(2, record, startAll), Start::kStopAsked);
    EXPECT_EQ(SiteTable::StartRefusal(2, Start::kStopAsked).Text(),
              "id: o site 2 foi mandado parar depois");
    EXPECT_FALSE(sites.IsBeingStarted(2));
    EXPECT_EQ(sites.BeginStart(2, record, sites.NewWord(), &mark), Start::kBegun);
    EXPECT_FALSE(sites.EndStart(2, mark, &stop));

    // A stop-all's word, taken before a start: the start wins.
    const std::uint64_t stopAll = sites.NewWord();
    ASSERT_EQ(sites.BeginStart(2, record, 0, &mark), Start::kBegun);
    EXPECT_EQ(sites.BeginStop(2, record, stopAll), Stop::kHandedToStart);
    EXPECT_FALSE(sites.StopWanted(2));
    EXPECT_FALSE(sites.EndStart(2, mark, &stop));

    // A removal is a stop: a start under way stops what it launched.
    ASSERT_EQ(sites.BeginStart(2, record, 0, &mark), Start::kBegun);
    SettingsCheck::Result why;
    ASSERT_TRUE(sites.BeginRemoval(2, record, &why));
    EXPECT_TRUE(sites.StopWanted(2));
    EXPECT_TRUE(sites.EndStart(2, mark, &stop));
    sites.EndStop(2);
    sites.CancelRemoval(2);
}

// Reports carry minus the process id, the manager's own questions the process id itself.
TEST_F(SiteTableTest, AStopReportedByAConsoleTheSiteDoesNotRunChangesNothing) {
    struct Case {
        const char* what;
        std::uint16_t recordedState;
        std::int32_t recordedProcess;
        std::uint16_t reportedState;
        std::int32_t reportedProcess;
        bool taken;
        std::uint16_t stateAfter;
    };
    const Case cases[] = {
        {"the site's own console stops", INSTANCE_STATE_ON, -100, INSTANCE_STATE_OFF, -100, true,
         INSTANCE_STATE_OFF},
        {"its own, known by a question", INSTANCE_STATE_ON, 100, INSTANCE_STATE_OFF, -100, true,
         INSTANCE_STATE_OFF},
        {"a second console that lost the port", INSTANCE_STATE_ON, -100, INSTANCE_STATE_OFF, -200,
         false, INSTANCE_STATE_ON},
        {"a site already OFF", INSTANCE_STATE_OFF, 0, INSTANCE_STATE_OFF, -200, true,
         INSTANCE_STATE_OFF},
        {"no process recorded", INSTANCE_STATE_HALF, 0, INSTANCE_STATE_OFF, -200, true,
         INSTANCE_STATE_OFF},
        {"another console that runs", INSTANCE_STATE_ON, -100, INSTANCE_STATE_HALF, -200, true,
         INSTANCE_STATE_HALF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sites.UpdateStatus(1, c.recordedState, c.recordedProcess);
        EXPECT_EQ(sites.SetOrvoStatus(1, c.reportedState, c.reportedProcess), c.taken);
        StatusTable statuses;
        sites.GetStatusTable(statuses);
        EXPECT_EQ(statuses[1].state, c.stateAfter);
    }
    EXPECT_FALSE(sites.SetOrvoStatus(9, INSTANCE_STATE_ON, -1)) << "no such site";
}

TEST_F(SiteTableTest, ASiteBeingRemovedIsNotStartedAndIsRemovedOnce) {
    InstanceRecord record;
    SettingsCheck::Result why;
    ASSERT_TRUE(sites.BeginRemoval(2, record, &why));
    EXPECT_EQ(record.rpcPort, 50002);
    EXPECT_FALSE(sites.StartRecord(2, record));
    EXPECT_EQ(sites.BeginStart(2, record), SiteTable::StartMark::kRemoving);
    EXPECT_FALSE(sites.BeginRemoval(2, record, &why));
    EXPECT_EQ(why.Text(), "id: o site 2 est\xE1 sendo removido");
    EXPECT_EQ(sites.CheckRemoval(2).Text(), "id: o site 2 est\xE1 sendo removido");

    // Called off (its console did not stop): it can start again and stays.
    sites.CancelRemoval(2);
    EXPECT_TRUE(sites.StartRecord(2, record));
    ASSERT_TRUE(sites.BeginRemoval(2, record, &why));
    EXPECT_EQ(sites.EndRemoval(2, &why), 1);
    EXPECT_EQ(Instances(), "1:Um:50001:0;");
    EXPECT_FALSE(std::filesystem::exists(dir.Dir() + "Orvo/I_2_Dois"));
    EXPECT_FALSE(sites.BeginRemoval(1, record, &why));
    EXPECT_EQ(why.Text(), "id: o site 1 \xE9 o \xFAnico; o \xFAltimo site fica");
}

}  // namespace
