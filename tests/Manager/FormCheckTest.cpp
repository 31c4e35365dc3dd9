// The checks of the web console's form values: numbers are refused outside their range (never
// wrapped), names the system cannot carry are refused, and each refusal names its field and is
// worded for the page from the manager's own refusal.

#include "Manager/Web/FormCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The form field that the number cases refuse on: its var becomes the refusal's field, and its
// label begins the refusal's text.
constexpr FormCheck::Field kPort{"RpcPort", "Porta"};

TEST(FormCheckTest, TakesWholeNumbersWithinTheRangeAndRefusesTheRest) {
    constexpr SettingsCheck::Field kSitePort = SettingsCheck::kSitePort;
    constexpr SettingsCheck::Field kSiteId = SettingsCheck::kSiteId;
    // The range comes from the setting, and the field only names where the refusal goes. Leading
    // zeros are taken, but signs, spaces, trailing letters and a 0x prefix are not. 4294967297 is
    // 2^32 + 1, which a 32-bit read would wrap to the in-range value 1, and it is refused.
    const struct {
        const char* text;
        SettingsCheck::Field setting;
        bool taken;
        std::int64_t value;
    } cases[] = {
        {"1", kSitePort, true, 1},
        {"65535", kSitePort, true, 65535},
        {"050001", kSitePort, true, 50001},
        {"0", SettingsCheck::kManagerWebPort, true, 0},
        {"0", kSitePort, false, 0},
        {"65536", kSitePort, false, 0},
        {"70000", kSiteId, false, 0},
        {"99999", SettingsCheck::kManagerRpcPort, false, 0},
        {"4294967297", kSitePort, false, 0},
        {"99999999999999999999999", kSitePort, false, 0},
        {"", kSitePort, false, 0},
        {nullptr, kSitePort, false, 0},
        {"-1", SettingsCheck::kManagerWebPort, false, 0},
        {"+5", kSitePort, false, 0},
        {" 5", kSitePort, false, 0},
        {"5a", kSitePort, false, 0},
        {"0x10", kSitePort, false, 0},
        {"20", SettingsCheck::kSiteGroup, false, 0},
    };
    for (const auto& c : cases) {
        FormCheck::Refusal why;
        // Starts at -7 so that a refusal can be seen to leave the value untouched.
        std::int64_t value = -7;
        const char* shown = c.text != nullptr ? c.text : "(absent)";
        EXPECT_EQ(FormCheck::Number(c.text, c.setting, kPort, value, why), c.taken) << shown;
        if (c.taken) {
            EXPECT_EQ(value, c.value) << shown;
            EXPECT_TRUE(why.text.empty()) << shown;
        } else {
            const SettingsCheck::Range range = SettingsCheck::RangeOf(c.setting);
            EXPECT_EQ(value, -7) << shown << ": nothing read";
            EXPECT_EQ(why.field, "RpcPort") << shown;
            // The text for a refused number gives the setting's whole range, from low to high.
            EXPECT_EQ(why.text, "Porta: informe um n\xFAmero de " + std::to_string(range.low) +
                                    " a " + std::to_string(range.high) + ".")
                << shown;
        }
    }
}

TEST(FormCheckTest, RefusesNamesTheSystemCannotCarry) {
    // These cases run for both group and site names. A numeric reference, decimal or hexadecimal,
    // is refused, while a bare ampersand is taken as plain text.
    const struct {
        const char* text;
        bool taken;
        const char* reason;
    } cases[] = {
        {"Matriz", true, "plain"},
        {"Loja S\xE3o Jo\xE3o", true, "ISO-8859-1 letters"},
        {"A & B", true, "an ampersand that is no reference"},
        {"&#321;\xF3"
         "d&#378;",
         false, "characters a Latin-1 page sent as references"},
        {"Grupo &#9742;", false, "a symbol sent as a reference"},
        {"x&#x141;", false, "a hexadecimal reference"},
        {"Pre\x80o", false, "a C1 control byte (a euro sign of another charset)"},
        {"a\tb", false, "a control character"},
        {"", false, "empty"},
        {nullptr, false, "absent"},
    };
    for (SettingsCheck::Field setting : {SettingsCheck::kGroupName, SettingsCheck::kSiteName}) {
        const FormCheck::Field field = FormCheck::FieldOf(setting);
        for (const auto& c : cases) {
            FormCheck::Refusal why;
            EXPECT_EQ(FormCheck::Name(c.text, setting, why), c.taken) << c.reason;
            if (!c.taken) {
                EXPECT_EQ(why.field, field.var) << c.reason;
                // rfind from position 0 checks that the text starts with the label and a colon.
                EXPECT_EQ(why.text.rfind(std::string(field.label) + ": ", 0), 0U) << why.text;
            }
        }
        FormCheck::Refusal why;
        // A name of exactly kMaxNameChars characters is taken, and one character more is refused.
        const std::string longest(SettingsCheck::kMaxNameChars, 'a');
        EXPECT_FALSE(FormCheck::Name((longest + "a").c_str(), setting, why)) << "too long";
        EXPECT_TRUE(FormCheck::Name(longest.c_str(), setting, why));
    }
}

TEST(FormCheckTest, ASiteNameMustAlsoBeADirectoryName) {
    // A site name is refused, on the Name field, if it contains a slash, backslash, colon or
    // quote, or if it is . or ...
    for (const char* name : {"a/b", "..", ".", "c:d", "a\\b", "x\"y"}) {
        FormCheck::Refusal why;
        EXPECT_FALSE(FormCheck::Name(name, SettingsCheck::kSiteName, why)) << name;
        EXPECT_EQ(why.field, "Name") << name;
    }
    FormCheck::Refusal why;
    EXPECT_TRUE(FormCheck::Name("Loja 1", SettingsCheck::kSiteName, why));
    // The directory-name rule applies only to site names.
    EXPECT_TRUE(FormCheck::Name("a/b", SettingsCheck::kGroupName, why)) << "no directory";
}

// Every refusal of the manager's checks comes to the page in its words, on the form's field.
TEST(FormCheckTest, WordsTheManagersRefusalsForThePage) {
    // Site 2 "Dois" on port 50002 and group 0 "Principal" are what the conflict cases collide
    // with. The manager's own ports are passed as 8181 for XML-RPC and 8180 for the web.
    InstanceTable sites;
    sites[2].id = 2;
    sites[2].name = "Dois";
    sites[2].rpcPort = 50002;
    GroupTable groups;
    groups[0] = "Principal";
    // full holds kMaxGroups groups, so CheckGroupRoom finds no room left.
    GroupTable full;
    for (std::uint16_t id = 0; id < SettingsCheck::kMaxGroups; ++id)
        full[id] = ("G" + std::to_string(id)).c_str();
    // Latin-1 texts are split into adjacent literals where a hex escape is followed by a letter
    // that is also a hex digit, as in "p\xF4" "de", because a \x escape takes every hex digit
    // after it.
    const struct {
        SettingsCheck::Result result;
        const char* field;
        const char* text;
    } cases[] = {
        {SettingsCheck::CheckSiteId(0), "OrvoId",
         "Identificador: informe um n\xFAmero de 1 a 65535."},
        {SettingsCheck::CheckSite(2, 50003, "X", 0, SettingsCheck::kAdd, sites, &groups, 8181,
                                  8180),
         "OrvoId", "Identificador: j\xE1 existe o site 2 \"Dois\"."},
        {SettingsCheck::CheckSite(9, 50009, "X", 0, SettingsCheck::kChange, sites, &groups, 8181,
                                  8180),
         "OrvoId", "Identificador: n\xE3o existe o site 9."},
        {SettingsCheck::CheckPortFree(8181, 3, sites, 8181, 8180), "RpcPort",
         "Porta XML-RPC do console: a porta 8181 j\xE1 \xE9 a porta XML-RPC do gerenciador."},
        {SettingsCheck::CheckPortFree(8180, 3, sites, 8181, 8180), "RpcPort",
         "Porta XML-RPC do console: a porta 8180 j\xE1 \xE9 a porta web do gerenciador."},
        {SettingsCheck::CheckPortFree(50002, 3, sites, 8181, 8180), "RpcPort",
         "Porta XML-RPC do console: a porta 50002 j\xE1 \xE9 usada pelo site 2 \"Dois\"."},
        {SettingsCheck::CheckSiteName(""), "Name", "Nome: informe um nome."},
        {SettingsCheck::CheckSiteName(std::string(201, 'x').c_str()), "Name",
         "Nome: no m\xE1ximo 200 caracteres."},
        {SettingsCheck::CheckSiteName(".."), "Name",
         "Nome: o nome n\xE3o pode conter \\ / : \" nem ser . ou .."},
        {SettingsCheck::CheckGroupName("a\x01"), "Nome",
         "Nome do grupo: o nome tem um caractere de controle."},
        {SettingsCheck::CheckSiteGroup(7, &groups), "Grupo", "Grupo: o grupo 7 n\xE3o existe."},
        {SettingsCheck::CheckGroupNameFree("Principal", groups), "Nome",
         "Nome do grupo: j\xE1 existe o grupo 0 \"Principal\"."},
        {SettingsCheck::CheckGroupRoom(full), "Nome",
         "Nome do grupo: j\xE1 h\xE1 20 grupos, o m\xE1ximo; remova um antes de criar outro."},
        {SettingsCheck::CheckManagerPorts(9000, 9000, sites), "WebPort",
         "Porta do console web: a porta 9000 j\xE1 \xE9 a porta XML-RPC do gerenciador."},
        {SettingsCheck::CheckManagerPorts(50002, 8180, sites), "RpcPort",
         "Porta XML-RPC: a porta 50002 j\xE1 \xE9 usada pelo site 2 \"Dois\"."},
        {SettingsCheck::Refuse(SettingsCheck::kConfigFile, "could not be written"), "",
         "O arquivo de configura\xE7\xE3o n\xE3o p\xF4"
         "de ser gravado; nada foi mudado."},
    };
    for (const auto& c : cases) {
        FormCheck::Refusal why;
        // Each refusal lands on the form variable for its setting; the configuration-file refusal,
        // which has no form variable, gets the empty field.
        EXPECT_FALSE(FormCheck::Accepted(c.result, why)) << c.text;
        EXPECT_EQ(why.field, c.field) << c.text;
        EXPECT_EQ(why.text, c.text);
    }
    FormCheck::Refusal why;
    EXPECT_TRUE(FormCheck::Done(1, SettingsCheck::Result(), why));
    // A zero status with no reason still gives text for the page, marked as not logged.
    EXPECT_FALSE(FormCheck::Done(0, SettingsCheck::Result(), why)) << "not done, no reason given";
    EXPECT_FALSE(why.text.empty());
    EXPECT_FALSE(why.logged) << "nobody logged it";
    why = {};
    // A zero status with the manager's refusal takes that refusal's field and is marked as already
    // logged.
    EXPECT_FALSE(FormCheck::Done(0, SettingsCheck::CheckSiteGroup(7, &groups), why));
    EXPECT_TRUE(why.logged) << "the manager logs the refusals it gives";
    EXPECT_EQ(why.field, "Grupo");
    // SamePort refuses the first field for a port already given to the named other field, and its
    // text names both the port and that other field.
    why = FormCheck::SamePort({"portBil", "Bilhetagem"}, 51001, "Programador");
    EXPECT_EQ(why.field, "portBil");
    EXPECT_EQ(why.text, "Bilhetagem: a porta 51001 j\xE1 \xE9 a porta de Programador.");
}

}  // namespace
