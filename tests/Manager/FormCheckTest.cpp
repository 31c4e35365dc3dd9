// The checks of the web console's form values: numbers are refused outside their range (never
// wrapped), names the system cannot carry are refused, and each refusal names its field.

#include "Manager/Web/FormCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormCheckTest, TakesWholeNumbersWithinTheRangeAndRefusesTheRest) {
    const struct {
        const char* text;
        long min;
        long max;
        bool taken;
        long value;
    } cases[] = {
        {"1", 1, 65535, true, 1},           {"65535", 1, 65535, true, 65535},
        {"050001", 1, 65535, true, 50001},  {"0", 0, 65535, true, 0},
        {"0", 1, 65535, false, 0},          {"65536", 1, 65535, false, 0},
        {"70000", 1, 65535, false, 0},      {"99999", 1, 65535, false, 0},
        {"4294967297", 1, 65535, false, 0}, {"99999999999999999999999", 1, 65535, false, 0},
        {"", 1, 65535, false, 0},           {nullptr, 1, 65535, false, 0},
        {"-1", 0, 65535, false, 0},         {"+5", 1, 65535, false, 0},
        {" 5", 1, 65535, false, 0},         {"5a", 1, 65535, false, 0},
        {"0x10", 1, 65535, false, 0},       {"256", 0, 255, false, 0},
    };
    for (const auto& c : cases) {
        FormCheck::Refusal why;
        long value = -7;
        const char* shown = c.text != nullptr ? c.text : "(absent)";
        EXPECT_EQ(FormCheck::Number(c.text, "RpcPort", "Porta", c.min, c.max, value, why), c.taken)
            << shown;
        if (c.taken) {
            EXPECT_EQ(value, c.value) << shown;
            EXPECT_TRUE(why.text.empty()) << shown;
        } else {
            EXPECT_EQ(value, -7) << shown << ": nothing read";
            EXPECT_EQ(why.field, "RpcPort") << shown;
            EXPECT_EQ(why.text.rfind("Porta: ", 0), 0U) << why.text;
            EXPECT_NE(why.text.find(std::to_string(c.max)), std::string::npos) << why.text;
        }
    }
}

TEST(FormCheckTest, RefusesNamesTheSystemCannotCarry) {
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
    for (const auto& c : cases) {
        FormCheck::Refusal why;
        EXPECT_EQ(FormCheck::Name(c.text, "Nome", "Nome", FormCheck::kMaxNameBytes, why), c.taken)
            << c.reason;
        if (!c.taken) {
            EXPECT_EQ(why.field, "Nome") << c.reason;
            EXPECT_EQ(why.text.rfind("Nome: ", 0), 0U) << why.text;
        }
    }
    FormCheck::Refusal why;
    EXPECT_FALSE(FormCheck::Name(std::string(FormCheck::kMaxNameBytes + 1, 'a').c_str(), "Nome",
                                 "Nome", FormCheck::kMaxNameBytes, why))
        << "too long";
    EXPECT_TRUE(FormCheck::Name(std::string(FormCheck::kMaxNameBytes, 'a').c_str(), "Nome", "Nome",
                                FormCheck::kMaxNameBytes, why));
}

TEST(FormCheckTest, ASiteNameMustAlsoBeADirectoryName) {
    for (const char* name : {"a/b", "..", ".", "c:d", "a\\b", "x\"y"}) {
        FormCheck::Refusal why;
        EXPECT_FALSE(FormCheck::SiteName(name, "Name", "Nome", why)) << name;
        EXPECT_EQ(why.field, "Name") << name;
    }
    FormCheck::Refusal why;
    EXPECT_TRUE(FormCheck::SiteName("Loja 1", "Name", "Nome", why));
}

}  // namespace
