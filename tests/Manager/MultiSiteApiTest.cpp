// The pages' operations: how they check the texts of forms before they reach the manager.

#include "Manager/MultiSiteApi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/Socket.h"
#include "support/TempDir.h"

namespace {

// The system picks an unused loopback port when binding to 0; the socket is closed before
// returning, so nothing is listening on the port this returns.
std::uint16_t FreePort() {
    platform::Socket::Handle s = platform::Socket::CreateTcp();
    platform::Socket::Bind(s, platform::Socket::kLoopback, 0);
    const std::uint16_t port = platform::Socket::LocalPort(s);
    platform::Socket::Close(s);
    return port;
}

// Each test starts from an empty temporary directory and a manager that has loaded its
// configuration. It adds group "Norte" beside group 0 (it gets id 1) and site 1 "Um" on port 50001
// in group 0. The tests check the static MultiSiteApi calls against this manager's tables.
class ApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.SetBaseDirectory(dir.Dir().c_str());
        std::filesystem::create_directories(dir.Dir() + "Orvo");
        manager.LoadConfig();
        manager.AddGroup("Norte");
        InstanceRecord one;
        one.id = 1;
        one.name = "Um";
        one.rpcPort = 50001;
        manager.AddOrvo(one);
    }
    // Renders the table as "id:name:port:group;" in iteration order, so a single string comparison
    // checks every site at once.
    std::string Sites() {
        InstanceTable table;
        manager.GetInstanceTable(table);
        std::string s;
        for (const auto& [id, r] : table)
            s += std::to_string(id) + ":" + r.name.c_str() + ":" + std::to_string(r.rpcPort) + ":" +
                 std::to_string(r.groupId) + ";";
        return s;
    }

    TempDir dir;
    MultiSiteManager manager;
};

TEST_F(ApiTest, ConsoleSettersSendNothingForAPortThatIsNoWholePort) {
    // A port beyond 16 bits is refused, never taken modulo 65536 (65537 is not port 1).
    for (const char* text : {"0", "", "65536", "65537", "99999999999999", "1a", "-1", " 1"}) {
        EXPECT_EQ(MultiSiteApi::SetAppPort(1, "SetCstaPort", text), 0) << text;
        EXPECT_EQ(MultiSiteApi::SetEthernetConectionIp(1, "192.0.2.1", text), 0) << text;
    }
    // A null text is refused in the same way as an unreadable one.
    EXPECT_EQ(MultiSiteApi::SetAppPort(1, "SetCstaPort", nullptr), 0);
}

// Each row breaks one field of the valid form {"50002", "2", "Dois", "1"}: port 0 or not a number,
// a bad or empty id, an empty name or group, absent group 5, a backslash, taken id 1, id 0, or
// byte 0x80, which is no ISO-8859-1 letter. Only the last row is accepted.
TEST_F(ApiTest, AddAndChangeCheckTheirForms) {
    const struct {
        const char *port, *id, *name, *group;
        int result;
    } adds[] = {
        {"0", "2", "Dois", "0", 0},     {"x", "2", "Dois", "0", 0},
        {"50002", "a", "Dois", "0", 0}, {"50002", "2", "", "0", 0},
        {"50002", "2", "Dois", "", 0},  {"50002", "2", "Dois", "5", 0},
        {"50002", "2", "a\\b", "0", 0}, {"50002", "1", "Dois", "0", 0},
        {"50002", "0", "Dois", "0", 0}, {"50002", "2", "Euro \x80", "1", 0},
        {"50002", "2", "Dois", "1", 1},
    };
    for (const auto& a : adds) {
        EXPECT_EQ(MultiSiteApi::AddOrvo(a.port, a.id, a.name, a.group), a.result)
            << a.port << " " << a.id << " " << a.name << " " << a.group;
    }
    // Site 2 went into group 1, "Norte", with the port from the accepted row.
    EXPECT_EQ(Sites(), "1:Um:50001:0;2:Dois:50002:1;");

    // Unlike AddOrvo, a change takes an empty group text as group 0.
    EXPECT_EQ(MultiSiteApi::OrvoBasicConfigChange("50022", "2", "Dois B", ""), 1);
    EXPECT_EQ(Sites(), "1:Um:50001:0;2:Dois B:50022:0;") << "an empty group is group 0";
    // Id 9 is unknown and port 0 is refused, so neither call changes the table.
    EXPECT_EQ(MultiSiteApi::OrvoBasicConfigChange("50022", "9", "Nove", ""), 0);
    EXPECT_EQ(MultiSiteApi::OrvoBasicConfigChange("0", "2", "Dois", ""), 0);
    // Typographic quotes as a browser sends them from a page in ISO-8859-1.
    const std::string quoted = std::string("\x93") + "Dois\x94";
    EXPECT_EQ(MultiSiteApi::OrvoBasicConfigChange("50022", "2", quoted.c_str(), ""), 0);
    EXPECT_EQ(MultiSiteApi::OrvoBasicConfigChange("50022", "2", "Dois B", ""), 1)
        << "ISO-8859-1 letters are names";
    EXPECT_EQ(Sites(), "1:Um:50001:0;2:Dois B:50022:0;");
}

// Each form has exactly one fault, and the Result text names that field in Portuguese. A port too
// long to read is echoed cut to its first 12 digits: "99999999999999999999" shows as
// "999999999999". Port 8181 clashes with the manager's own XML-RPC port, and group ids run from 0
// to 19.
TEST_F(ApiTest, FormsNameTheFieldAtFaultAndNeverWrapNumbers) {
    const struct {
        const char *port, *id, *name, *group;
        const char* why;
    } adds[] = {
        {"70000", "2", "Dois", "0", "porta: 70000 est\xE1 fora de 1-65535"},
        {"50002", "65537", "Dois", "0", "id: 65537 est\xE1 fora de 1-65535"},
        {"99999999999999999999", "2", "Dois", "0", "porta: 999999999999 est\xE1 fora de 1-65535"},
        {"5x", "2", "Dois", "0", "porta: n\xE3o \xE9 um n\xFAmero"},
        {"50002", "", "Dois", "0", "id: n\xE3o \xE9 um n\xFAmero"},
        {"50002", "1", "Dois", "0", "id: 1 j\xE1 \xE9 usado pelo site 1 \"Um\""},
        {"50001", "2", "Dois", "0", "porta: 50001 j\xE1 \xE9 a porta do console do site 1 \"Um\""},
        {"8181", "2", "Dois", "0", "porta: 8181 \xE9 a porta XML-RPC do gerenciador"},
        {"50002", "2", "a/b", "0",
         "nome: cont\xE9m '/', que um nome de diret\xF3rio ou a linha de comando do console n\xE3o "
         "pode levar"},
        {"50002", "2", "Dois", "20", "grupo: 20 est\xE1 fora de 0-19"},
        {"50002", "2", "Dois", "7", "grupo: nenhum grupo tem o id 7"},
    };
    for (const auto& a : adds) {
        SettingsCheck::Result why;
        EXPECT_EQ(MultiSiteApi::AddOrvo(a.port, a.id, a.name, a.group, &why), 0) << a.why;
        EXPECT_EQ(why.Text(), a.why);
    }
    // A refused add leaves no entry in the table and makes no directory.
    EXPECT_EQ(Sites(), "1:Um:50001:0;");
    EXPECT_FALSE(std::filesystem::exists(dir.Dir() + "Orvo/I_2_Dois"));

    SettingsCheck::Result why;
    EXPECT_EQ(MultiSiteApi::OrvoBasicConfigChange("65536", "1", "Um", "", &why), 0);
    EXPECT_EQ(why.Text(), "porta: 65536 est\xE1 fora de 1-65535");
    // SetConfig takes the XML-RPC port first and the web port second. A web port equal to a site's
    // console port is refused.
    EXPECT_EQ(MultiSiteApi::SetConfig("70000", "8180", 0, &why), 0);
    EXPECT_EQ(why.Text(), "porta XML-RPC: 70000 est\xE1 fora de 1-65535");
    EXPECT_EQ(MultiSiteApi::SetConfig("8181", "50001", 0, &why), 0);
    EXPECT_EQ(why.Text(), "porta web: 50001 \xE9 a porta do console do site 1 \"Um\"");
    // The new pair is checked as a whole, so the two ports can trade values in one call.
    EXPECT_EQ(MultiSiteApi::SetConfig("8180", "8181", 1, &why), 1) << "the two swap at once";
    EXPECT_EQ(manager.GetXmlRpcPort(), 8180);
    EXPECT_EQ(manager.GetHttpServerPort(), 8181);
    // The only site left cannot be removed.
    EXPECT_EQ(MultiSiteApi::RemoveOrvo(1, &why), 0);
    EXPECT_EQ(why.Text(), "id: o site 1 \xE9 o \xFAnico; o \xFAltimo site fica");
}

// An empty name and byte 0x80 are refused, while "São" in ISO-8859-1 is accepted. Renames are
// refused for typographic quotes, an empty name and unknown group 300. The table ends with ids 0,
// 1 and 2.
TEST_F(ApiTest, GroupNamesFromForms) {
    EXPECT_EQ(MultiSiteApi::AddGroup(""), 0);
    EXPECT_EQ(MultiSiteApi::AddGroup("Euro \x80"), 0);
    EXPECT_EQ(MultiSiteApi::AddGroup("S\xE3o Paulo"), 1);
    EXPECT_EQ(MultiSiteApi::RenameGroup(1, (std::string("\x93") + "Norte\x94").c_str()), 0);
    EXPECT_EQ(MultiSiteApi::RenameGroup(1, ""), 0);
    EXPECT_EQ(MultiSiteApi::RenameGroup(300, "Norte 2"), 0);
    EXPECT_EQ(MultiSiteApi::RenameGroup(1, "Norte 2"), 1);
    GroupTable groups;
    manager.GetGroupTable(groups);
    ASSERT_EQ(groups.size(), 3U);
    EXPECT_STREQ(groups[1].c_str(), "Norte 2");
    EXPECT_STREQ(groups[2].c_str(), "S\xE3o Paulo");
}

// Equal ports, port 0 and non-numeric text for the XML-RPC port are refused, so it keeps its
// default. Web port 0 is stored, and an auto-start value of 5 reads back as 1.
TEST_F(ApiTest, SettingsAndPassword) {
    EXPECT_EQ(MultiSiteApi::SetConfig("8000", "8000", 1), 0) << "equal ports";
    EXPECT_EQ(MultiSiteApi::SetConfig("0", "8000", 1), 0);
    EXPECT_EQ(MultiSiteApi::SetConfig("80a", "8000", 1), 0);
    EXPECT_EQ(manager.GetXmlRpcPort(), MultiSiteManager::kDefaultXmlRpcPort);
    EXPECT_EQ(MultiSiteApi::SetConfig("8001", "0", 5), 1) << "web port 0 is stored";
    std::uint16_t rpc = 0, web = 1;
    int autoStart = 0;
    EXPECT_EQ(MultiSiteApi::GetConfig(rpc, web, autoStart), 1);
    EXPECT_EQ(rpc, 8001);
    EXPECT_EQ(web, 0);
    EXPECT_EQ(autoStart, 1);

    // A null or empty password is refused and leaves the stored encrypted text as it was.
    const BString before = manager.PasswordEncrypted();
    EXPECT_EQ(MultiSiteApi::SetAdminPassword(nullptr), 0);
    EXPECT_EQ(MultiSiteApi::SetAdminPassword(""), 0);
    EXPECT_STREQ(manager.PasswordEncrypted().c_str(), before.c_str());
    EXPECT_EQ(MultiSiteApi::SetAdminPassword("x"), 1);
    EXPECT_STRNE(manager.PasswordEncrypted().c_str(), before.c_str());
}

// With no listener on the port, GetOrvoStatus still succeeds: it overwrites "ON" and 7 with "OFF"
// and 0. The other calls fail, as does SetAppPort with a method name that is not a port setter.
TEST_F(ApiTest, ConsoleCallsToNobody) {
    const std::uint16_t nobody = FreePort();
    BString state("ON");
    std::int32_t pid = 7;
    EXPECT_EQ(MultiSiteApi::GetOrvoStatus(nobody, state, pid), 1);
    EXPECT_STREQ(state.c_str(), "OFF");
    EXPECT_EQ(pid, 0);
    std::uint16_t port = 0;
    EXPECT_EQ(MultiSiteApi::GetCstaPort(nobody, port), 0);
    EXPECT_EQ(MultiSiteApi::StopOrvo(nobody), 0);
    EXPECT_EQ(MultiSiteApi::SetAppPort(nobody, "SetCstaPort", "7001"), 0);
    EXPECT_EQ(MultiSiteApi::SetAppPort(nobody, "SetCstaPort", "0"), 0);
    EXPECT_EQ(MultiSiteApi::SetAppPort(nobody, "StopOrvo", "7001"), 0) << "not a port setter";
    EXPECT_EQ(MultiSiteApi::SetSerialConectionPort(nobody, nullptr), 0);
    EXPECT_EQ(MultiSiteApi::SetEthernetConectionIp(nobody, "10.0.0.1", nullptr), 0);
}

}  // namespace
