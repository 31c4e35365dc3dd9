// The checks of a site's settings and the manager's ports: every number against its range
// without wrapping, ports taken twice, names the system cannot carry, and a message that names
// the field and the other user of a port.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Manager/SettingsCheck.h"

namespace {

// Builds the table every case checks against: site 1 on console port 50001 and site 2 on 50002 in
// group 1. Collisions with these ids, ports and names are what the refusal texts below report.
InstanceTable Sites() {
    InstanceTable sites;
    InstanceRecord one;
    one.id = 1;
    one.name = "Um";
    one.rpcPort = 50001;
    sites[1] = one;
    InstanceRecord two;
    two.id = 2;
    two.name = "Dois";
    two.rpcPort = 50002;
    two.groupId = 1;
    sites[2] = two;
    return sites;
}

// Groups 0 and 1 exist, so group 5 is in range but unknown, while 20 fails the 0-19 range before
// any lookup.
GroupTable Groups() {
    GroupTable groups;
    groups[0] = "Principal";
    groups[1] = "Norte";
    return groups;
}

// Manager ports given to the checks, so a site port equal to either one is refused with its own
// message.
constexpr std::uint16_t kRpc = 8181;
constexpr std::uint16_t kWeb = 8180;

}  // namespace

// Each case changes one value from an accepted site. The refusal must name that value's field and
// give the exact text. Ids and ports accept 65535 and refuse 65536, 0 and -1. kAdd refuses an id
// that already exists, and kChange refuses an id that does not.
TEST(SettingsCheck, SiteValuesAreCheckedAgainstRangesAndOtherUsers) {
    struct Case {
        std::int64_t id;
        std::int64_t port;
        const char* name;
        std::int64_t group;
        SettingsCheck::Mode mode;
        SettingsCheck::Field field;
        const char* text;  // the message, "" when accepted
    } cases[] = {
        {3, 50003, "Tres", 0, SettingsCheck::kAdd, SettingsCheck::kNoField, ""},
        {65535, 65535, "Ultimo", 1, SettingsCheck::kAdd, SettingsCheck::kNoField, ""},
        {0, 50003, "Zero", 0, SettingsCheck::kAdd, SettingsCheck::kSiteId,
         "id: 0 est\xE1 fora de 1-65535"},
        {65536, 50003, "Big", 0, SettingsCheck::kAdd, SettingsCheck::kSiteId,
         "id: 65536 est\xE1 fora de 1-65535"},
        {-1, 50003, "Neg", 0, SettingsCheck::kAdd, SettingsCheck::kSiteId,
         "id: -1 est\xE1 fora de 1-65535"},
        {2, 50003, "Outro", 0, SettingsCheck::kAdd, SettingsCheck::kSiteId,
         "id: 2 j\xE1 \xE9 usado pelo site 2 \"Dois\""},
        {9, 50009, "Nove", 0, SettingsCheck::kChange, SettingsCheck::kSiteId,
         "id: nenhum site tem o id 9"},
        {3, 99999, "Tres", 0, SettingsCheck::kAdd, SettingsCheck::kSitePort,
         "porta: 99999 est\xE1 fora de 1-65535"},
        {3, 0, "Tres", 0, SettingsCheck::kAdd, SettingsCheck::kSitePort,
         "porta: 0 est\xE1 fora de 1-65535"},
        {3, 50002, "Tres", 0, SettingsCheck::kAdd, SettingsCheck::kSitePort,
         "porta: 50002 j\xE1 \xE9 a porta do console do site 2 \"Dois\""},
        {3, kRpc, "Tres", 0, SettingsCheck::kAdd, SettingsCheck::kSitePort,
         "porta: 8181 \xE9 a porta XML-RPC do gerenciador"},
        {3, kWeb, "Tres", 0, SettingsCheck::kAdd, SettingsCheck::kSitePort,
         "porta: 8180 \xE9 a porta web do gerenciador"},
        // A site keeps its own port when it changes.
        {2, 50002, "Dois novo", 1, SettingsCheck::kChange, SettingsCheck::kNoField, ""},
        {2, 50001, "Dois", 1, SettingsCheck::kChange, SettingsCheck::kSitePort,
         "porta: 50001 j\xE1 \xE9 a porta do console do site 1 \"Um\""},
        {3, 50003, "Tres", 20, SettingsCheck::kAdd, SettingsCheck::kSiteGroup,
         "grupo: 20 est\xE1 fora de 0-19"},
        {3, 50003, "Tres", 5, SettingsCheck::kAdd, SettingsCheck::kSiteGroup,
         "grupo: nenhum grupo tem o id 5"},
    };
    const InstanceTable sites = Sites();
    const GroupTable groups = Groups();
    for (const auto& c : cases) {
        // Arguments are id, port, name, group, mode, the site table, a pointer to the group table,
        // and the manager's XML-RPC and web ports.
        const SettingsCheck::Result r = SettingsCheck::CheckSite(
            c.id, c.port, c.name, c.group, c.mode, sites, &groups, kRpc, kWeb);
        // Labels each failure with the case's inputs, and keeps a null name printable.
        const std::string what = "id " + std::to_string(c.id) + " port " + std::to_string(c.port) +
                                 " name " + (c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(r.field, c.field) << what;
        // A result counts as accepted exactly when no field is blamed.
        EXPECT_EQ(r.Ok(), c.field == SettingsCheck::kNoField) << what;
        EXPECT_EQ(r.Text(), c.text) << what;
    }
    // Without a group table only the group's range is checked.
    EXPECT_TRUE(SettingsCheck::CheckSite(3, 50003, "Tres", 5, SettingsCheck::kAdd, sites, nullptr,
                                         kRpc, kWeb)
                    .Ok());
}

// Blank and null names get the same refusal. "..", '/' and '"' are refused as unfit for a
// directory or the console's command line. Tab (0x09) and 0x80 are refused as control characters,
// while bytes 0xEA and 0xFF pass.
TEST(SettingsCheck, SiteNamesMustBeDirectoryNamesOfIso88591Text) {
    struct Case {
        const char* name;
        const char* text;  // the message, "" when accepted
    } cases[] = {
        {"", "nome: est\xE1 em branco"},
        {nullptr, "nome: est\xE1 em branco"},
        {"..", "nome: n\xE3o pode ser \".\" nem \"..\""},
        {"a/b",
         "nome: cont\xE9m '/', que um nome de diret\xF3rio ou a linha de comando do console n\xE3o "
         "pode levar"},
        {"q\"q",
         "nome: cont\xE9m '\"', que um nome de diret\xF3rio ou a linha de comando do console "
         "n\xE3o pode levar"},
        {"tab\there",
         "nome: cont\xE9m o caractere de controle 0x09, que n\xE3o \xE9 texto ISO-8859-1"},
        {"euro\x80",
         "nome: cont\xE9m o caractere de controle 0x80, que n\xE3o \xE9 texto ISO-8859-1"},
        {"Tr\xEAs \xFF", ""},
    };
    const InstanceTable sites = Sites();
    const GroupTable groups = Groups();
    for (const auto& c : cases) {
        const std::string what = c.name != nullptr ? c.name : "(null)";
        // Id 3, port 50003 and group 0 are all free, so only the name can cause a refusal here.
        const SettingsCheck::Result site = SettingsCheck::CheckSite(
            3, 50003, c.name, 0, SettingsCheck::kAdd, sites, &groups, kRpc, kWeb);
        EXPECT_EQ(site.Text(), c.text) << what;
        // A refused name is always reported on the name field.
        EXPECT_EQ(site.field, site.Ok() ? SettingsCheck::kNoField : SettingsCheck::kSiteName)
            << what;
    }
    // A group name is no directory: only its characters count.
    EXPECT_TRUE(SettingsCheck::CheckGroupName("a/b").Ok());
    // Group names get only the character test, under their own field label.
    EXPECT_EQ(
        SettingsCheck::CheckGroupName("euro\x80").Text(),
        "nome do grupo: cont\xE9m o caractere de controle 0x80, que n\xE3o \xE9 texto ISO-8859-1");
}

// What a page needs to word a refusal in its own language comes with it.
TEST(SettingsCheck, RefusalsCarryTheRuleAndItsValues) {
    const InstanceTable sites = Sites();
    const GroupTable groups = Groups();
    // Besides its text, a refusal carries the rule and the numbers the text was built from. Here
    // that is the value 70000 and the range 1-65535.
    SettingsCheck::Result r = SettingsCheck::CheckSitePort(70000);
    EXPECT_EQ(r.rule, SettingsCheck::kOutOfRange);
    EXPECT_EQ((std::vector<std::int64_t>{r.value, r.low, r.high}),
              (std::vector<std::int64_t>{70000, 1, 65535}));
    // Adding id 2 collides with site 2, and the result names that site by id and name.
    r = SettingsCheck::CheckSite(2, 50003, "X", 0, SettingsCheck::kAdd, sites, &groups, kRpc, kWeb);
    EXPECT_EQ(r.rule, SettingsCheck::kIdUsed);
    EXPECT_EQ(r.otherId, 2);
    EXPECT_EQ(r.otherName, "Dois");
    // The second argument is the site whose own port is allowed; -1 allows none. So 50001 collides
    // with site 1, while the same port passed with id 1 on the next check is accepted.
    r = SettingsCheck::CheckPortFree(50001, -1, sites, kRpc, kWeb);
    EXPECT_EQ(r.rule, SettingsCheck::kIsSitePort);
    EXPECT_EQ((std::vector<std::int64_t>{r.value, r.otherId}),
              (std::vector<std::int64_t>{50001, 1}));
    EXPECT_TRUE(SettingsCheck::CheckPortFree(50001, 1, sites, kRpc, kWeb).Ok()) << "its own port";
    EXPECT_EQ(SettingsCheck::CheckPortFree(kWeb, -1, sites, kRpc, kWeb).rule,
              SettingsCheck::kIsManagerWebPort);
    // The refused separator character is returned on its own, so the page can show it.
    r = SettingsCheck::CheckSiteName("a:b");
    EXPECT_EQ(r.rule, SettingsCheck::kNameSeparator);
    EXPECT_EQ(r.character, ':');
    // "host.example" has 12 characters against a limit of 5. The rule is kLongText, high holds the
    // limit, and the text gives both numbers.
    r = SettingsCheck::CheckText(SettingsCheck::kLinkHost, "host.example", 5);
    EXPECT_EQ(r.rule, SettingsCheck::kLongText);
    EXPECT_EQ(r.high, 5);
    EXPECT_EQ(r.Text(), "endere\xE7o da central: tem 12 caracteres, no m\xE1ximo 5 s\xE3o aceitos");
    EXPECT_EQ(SettingsCheck::CheckSiteGroup(5, &groups).rule, SettingsCheck::kNoSuchGroup);
    // With both manager ports at 9000, the web port is refused for being the XML-RPC port.
    EXPECT_EQ(SettingsCheck::CheckManagerPorts(9000, 9000, sites).rule,
              SettingsCheck::kIsManagerRpcPort);
}

// A name of exactly kMaxNameChars characters passes and one more is refused. The message shows
// that limit as 200.
TEST(SettingsCheck, LongNamesAreRefused) {
    const std::string longest(SettingsCheck::kMaxNameChars, 'x');
    EXPECT_TRUE(SettingsCheck::CheckSiteName(longest.c_str()).Ok());
    const std::string tooLong = longest + "x";
    EXPECT_EQ(SettingsCheck::CheckSiteName(tooLong.c_str()).Text(),
              "nome: tem 201 caracteres, no m\xE1ximo 200 s\xE3o aceitos");
}

// The XML-RPC port must lie in 1-65535. The web port may be 0, meaning no web console. Equal ports
// refuse the web port, and either port matching a site's console port names that site.
TEST(SettingsCheck, ManagerPortsFitAndDoNotMeetTheSites) {
    struct Case {
        std::int64_t rpc;
        std::int64_t web;
        const char* text;
    } cases[] = {
        {8181, 8180, ""},
        {1, 65535, ""},
        {8181, 0, ""},  // no web console
        {70000, 8180, "porta XML-RPC: 70000 est\xE1 fora de 1-65535"},
        {0, 8180, "porta XML-RPC: 0 est\xE1 fora de 1-65535"},
        {8181, 70000, "porta web: 70000 est\xE1 fora de 0-65535"},
        {8181, -5, "porta web: -5 est\xE1 fora de 0-65535"},
        {9000, 9000, "porta web: 9000 tamb\xE9m \xE9 a porta XML-RPC"},
        {50001, 8180, "porta XML-RPC: 50001 \xE9 a porta do console do site 1 \"Um\""},
        {8181, 50002, "porta web: 50002 \xE9 a porta do console do site 2 \"Dois\""},
    };
    const InstanceTable sites = Sites();
    for (const auto& c : cases) {
        const SettingsCheck::Result r = SettingsCheck::CheckManagerPorts(c.rpc, c.web, sites);
        EXPECT_EQ(r.Text(), c.text) << c.rpc << " " << c.web;
        // Ok is true exactly when the expected text is empty.
        EXPECT_EQ(r.Ok(), std::string(c.text).empty());
    }
}

// Given the field being changed, only that port is judged. Web port 50002 clashes with site 2 and
// XML-RPC port 0 is out of range, yet both pass when the other port is the one changing. Equal
// ports are reported on the changed field.
TEST(SettingsCheck, ChangingOnePortLeavesTheOtherAsItIs) {
    struct Case {
        std::int64_t rpc;
        std::int64_t web;
        SettingsCheck::Field changing;
        const char* text;
    } cases[] = {
        // The other port's own faults are not the changed port's.
        {8181, 50002, SettingsCheck::kManagerRpcPort, ""},
        {0, 8180, SettingsCheck::kManagerWebPort, ""},
        {9000, 9000, SettingsCheck::kManagerRpcPort,
         "porta XML-RPC: 9000 tamb\xE9m \xE9 a porta web"},
        {9000, 9000, SettingsCheck::kManagerWebPort,
         "porta web: 9000 tamb\xE9m \xE9 a porta XML-RPC"},
        {50001, 8180, SettingsCheck::kManagerRpcPort,
         "porta XML-RPC: 50001 \xE9 a porta do console do site 1 \"Um\""},
        {8181, 65536, SettingsCheck::kManagerWebPort, "porta web: 65536 est\xE1 fora de 0-65535"},
    };
    const InstanceTable sites = Sites();
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsCheck::CheckManagerPorts(c.rpc, c.web, sites, c.changing).Text(), c.text)
            << c.rpc << " " << c.web;
    }
}

// Only plain decimal digits are numbers; leading zeros are allowed, but signs, blanks, empty and
// null are not. A 30-digit text reads as its first twelve digits, 123456789012. That stays above
// 65535 instead of wrapping.
TEST(SettingsCheck, NumberTextsAreReadWithoutWrapping) {
    struct Case {
        const char* text;
        bool number;
        std::int64_t value;
    } cases[] = {
        {"0", true, 0},           {"65535", true, 65535},
        {"65536", true, 65536},   {"99999", true, 99999},
        {"00008080", true, 8080}, {"123456789012345678901234567890", true, 123456789012},
        {"", false, 0},           {nullptr, false, 0},
        {"12a", false, 0},        {"-1", false, 0},
        {" 80", false, 0},        {"+80", false, 0},
    };
    for (const auto& c : cases) {
        // Seeded with -7; the value is compared only for texts that are numbers, so what a refused
        // text leaves here is never checked.
        std::int64_t value = -7;
        const bool number = SettingsCheck::NumberFromText(c.text, value);
        const std::string what = c.text != nullptr ? c.text : "(null)";
        EXPECT_EQ(number, c.number) << what;
        if (c.number) {
            EXPECT_EQ(value, c.value) << what;
            // Any value read above 65535 must still fail the port range check.
            EXPECT_FALSE(SettingsCheck::CheckSitePort(value).Ok() && value > 65535) << what;
        }
    }
    std::int64_t huge = 0;
    // A 25-digit text that could wrap into port range if overflowed must still be refused as a
    // port.
    ASSERT_TRUE(SettingsCheck::NumberFromText("1000000000000000000000065", huge));
    EXPECT_FALSE(SettingsCheck::CheckSitePort(huge).Ok()) << "a long text never wraps into range";
}
