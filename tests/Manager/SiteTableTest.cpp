// The manager's site table on its own: its configuration file read and written whole, a file
// that cannot be used, and the marks that keep a site still while it starts or is removed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Manager/MultiSiteConfigFile.h"
#include "Manager/SiteTable.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Show(const MultiSiteConfigFile::Contents& c) {
    std::ostringstream s;
    s << c.xmlRpcPort << ' ' << c.httpServerPort << ' ' << c.passwordDigest.c_str() << ' '
      << c.autoStart << " [";
    for (const auto& [id, name] : c.groups)
        s << id << ':' << name.c_str() << ';';
    s << "] [";
    for (const auto& [id, r] : c.instances)
        s << id << ':' << r.name.c_str() << ':' << r.rpcPort << ':' << r.groupId << ';';
    s << ']';
    return s.str();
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

TEST(MultiSiteConfigFileTest, WhatIsSavedLoadsBackUnchanged) {
    TempDir dir;
    const std::string path = dir.Dir() + MultiSiteConfigFile::kFileName;
    MultiSiteConfigFile::Contents contents = MultiSiteConfigFile::Defaults();
    contents.xmlRpcPort = 9100;
    contents.httpServerPort = 0;
    contents.autoStart = 1;
    contents.groups.emplace(19, BString("S\xE3o Paulo & <Sul>"));
    contents.instances.emplace(1, Record(1, "Default0", 50001));
    contents.instances.emplace(12, Record(12, "Filial Jos\xE9 = 'x'", 50012, 19));
    ASSERT_TRUE(MultiSiteConfigFile::Save(path.c_str(), contents));

    MultiSiteConfigFile::Contents loaded;
    ASSERT_TRUE(MultiSiteConfigFile::Load(path.c_str(), loaded));
    EXPECT_EQ(Show(loaded), Show(contents));
}

TEST(MultiSiteConfigFileTest, AFileThatCannotBeUsedGivesTheDefaultsAndStaysOnDisk) {
    TempDir dir;
    DebugCapture log;
    const std::string path = dir.Dir() + MultiSiteConfigFile::kFileName;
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
        if (c.file != nullptr) WriteAll(path, c.file);
        MultiSiteConfigFile::Contents loaded;
        loaded.xmlRpcPort = 1;
        EXPECT_FALSE(MultiSiteConfigFile::Load(path.c_str(), loaded)) << c.why;
        EXPECT_EQ(Show(loaded), defaults) << c.why;
        if (c.file != nullptr) EXPECT_EQ(ReadAll(path), c.file) << c.why;
    }
    EXPECT_TRUE(log.Contains("LoadConfig: " + path + " ilegivel, valores padrao"));
}

TEST(MultiSiteConfigFileTest, AFailedSaveKeepsTheStoredFile) {
    TempDir dir;
    DebugCapture log;
    const std::string path = dir.Dir() + MultiSiteConfigFile::kFileName;
    MultiSiteConfigFile::Contents contents = MultiSiteConfigFile::Defaults();
    ASSERT_TRUE(MultiSiteConfigFile::Save(path.c_str(), contents));
    const std::string stored = ReadAll(path);
    // The file's directory turned into a file: no temporary file can be made beside it.
    const std::string blocked = dir.Dir() + "blocked";
    WriteAll(blocked, "x");
    contents.xmlRpcPort = 9200;
    EXPECT_FALSE(MultiSiteConfigFile::Save((blocked + "/" + MultiSiteConfigFile::kFileName).c_str(),
                                           contents));
    EXPECT_TRUE(log.Contains("SaveConfig: nao foi possivel gravar"));
    EXPECT_EQ(ReadAll(path), stored);
    EXPECT_EQ(ReadAll(blocked), "x");
}

class SiteTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        sites.SetBaseDirectory(dir.Dir().c_str());
        sites.LoadConfig();
        ASSERT_TRUE(sites.AddOrvo(Record(1, "Um", 50001)));
        ASSERT_TRUE(sites.AddOrvo(Record(2, "Dois", 50002)));
    }
    std::string Instances() const {
        InstanceTable table;
        sites.GetInstanceTable(table);
        std::ostringstream s;
        for (const auto& [id, r] : table)
            s << id << ':' << r.name.c_str() << ':' << r.rpcPort << ':' << r.groupId << ';';
        return s.str();
    }

    TempDir dir;
    DebugCapture log;
    SiteTable sites;
};

TEST_F(SiteTableTest, ASiteBeingStartedKeepsItsPortAndNameUntilItsStartIsOver) {
    ASSERT_EQ(sites.AddGroup("Norte"), 1);
    InstanceRecord now;
    ASSERT_TRUE(sites.BeginStart(1, now));
    EXPECT_EQ(now.rpcPort, 50001);
    const InstanceRecord stored = now;
    SettingsCheck::Result why;
    EXPECT_FALSE(sites.ChangeOrvo(Record(1, "Um", 50011), stored, false, &why));
    EXPECT_EQ(why.rule, SettingsCheck::kSiteRunning);
    EXPECT_FALSE(sites.ChangeOrvo(Record(1, "Outro", 50001), stored, false));
    EXPECT_TRUE(sites.ChangeOrvo(Record(1, "Um", 50001, 1), stored, false)) << "its group may";

    // Two starts under way: the site is still only once both are over, or once it reports.
    ASSERT_TRUE(sites.BeginStart(1, now));
    sites.EndStart(1);
    EXPECT_FALSE(sites.ChangeOrvo(Record(1, "Um", 50011, 1), now, false));
    sites.SetOrvoStatus(1, INSTANCE_STATE_HALF, 77);
    EXPECT_TRUE(sites.ChangeOrvo(Record(1, "Um", 50011, 1), now, false));
    sites.EndStart(1);  // the poll's end, after the report: nothing left to end
    EXPECT_EQ(Instances(), "1:Um:50011:1;2:Dois:50002:0;");

    // A console that answered, or a record changed since the question: refused as well.
    InstanceRecord current;
    ASSERT_TRUE(sites.FindOrvo(2, current));
    EXPECT_FALSE(sites.ChangeOrvo(Record(2, "Dois", 50022), current, true));
    EXPECT_FALSE(sites.ChangeOrvo(Record(2, "Dois", 50022), Record(2, "Dois", 50099), false));
    EXPECT_TRUE(sites.ChangeOrvo(Record(2, "Dois", 50022), current, false));
}

TEST_F(SiteTableTest, ASiteBeingRemovedIsNotStartedAndIsRemovedOnce) {
    InstanceRecord record;
    SettingsCheck::Result why;
    ASSERT_TRUE(sites.BeginRemoval(2, record, &why));
    EXPECT_EQ(record.rpcPort, 50002);
    EXPECT_FALSE(sites.CanStart(2, record));
    EXPECT_FALSE(sites.BeginStart(2, record));
    EXPECT_FALSE(sites.BeginRemoval(2, record, &why));
    EXPECT_EQ(why.Text(), "id: site 2 is being removed");
    EXPECT_EQ(sites.CheckRemoval(2).Text(), "id: site 2 is being removed");

    // Called off (its console did not stop): it can start again and stays.
    sites.CancelRemoval(2);
    EXPECT_TRUE(sites.CanStart(2, record));
    ASSERT_TRUE(sites.BeginRemoval(2, record, &why));
    EXPECT_EQ(sites.EndRemoval(2, &why), 1);
    EXPECT_EQ(Instances(), "1:Um:50001:0;");
    EXPECT_FALSE(std::filesystem::exists(dir.Dir() + "Orvo/I_2_Dois"));
    EXPECT_FALSE(sites.BeginRemoval(1, record, &why));
    EXPECT_EQ(why.Text(), "id: site 1 is the only site; the last site stays");
}

}  // namespace
