// Account records of the tool servers and the SNMP agent: the 16-word layout, partial records,
// full-width fields and exact comparison.
#include "Aplicativos/Interfaces/ToolAccount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Word 0 is the flag, then two characters per word with the first in the low byte: the user fills
// words 1 to 10 (20 bytes) and the password words 11 to 15.
TEST(ToolAccountTest, RecordsAreSixteenWordsAndAPartialOneIsIgnored) {
    std::vector<std::uint16_t> words = ToolAccount::Words(1, "public", "secret");
    EXPECT_EQ(words.size(), 16u);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 'p' | ('u' << 8));
    EXPECT_EQ(words[11], 's' | ('e' << 8));
    const auto more = ToolAccount::Words(0, "OrvoPabxRemoteTracer", "6092");
    words.insert(words.end(), more.begin(), more.end());
    // Fifteen words make less than one 16-word record, so List drops them.
    words.insert(words.end(), 15, 0x4141);  // a trailing partial record
    const auto list = ToolAccount::List(words.data(), static_cast<std::uint32_t>(words.size()));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].flag, 1);
    EXPECT_EQ(list[0].User(), "public");
    EXPECT_EQ(list[0].Password(), "secret");
    // A user that fills all 20 bytes has no NUL.
    EXPECT_EQ(list[1].User(), "OrvoPabxRemoteTracer");
    EXPECT_TRUE(list[1].UserIs("OrvoPabxRemoteTracer"));
    EXPECT_TRUE(list[1].PasswordIs("6092"));
}

TEST(ToolAccountTest, ComparisonIsExactAndCaseSensitive) {
    const auto words = ToolAccount::Words(0, "public", "secret");
    const ToolAccount a = ToolAccount::List(words.data(), 16)[0];
    const struct {
        std::string text;
        bool user;
        bool password;
    } cases[] = {
        {"public", true, false},
        {"Public", false, false},
        {"publi", false, false},
        {"publicx", false, false},
        {std::string("public\0x", 8), false, false},
        {"secret", false, true},
        {"secre", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a.UserIs(c.text), c.user) << c.text;
        EXPECT_EQ(a.PasswordIs(c.text), c.password) << c.text;
    }
    const auto empty = ToolAccount::Words(0, "", "x");
    // An empty user matches only empty text.
    EXPECT_TRUE(ToolAccount::List(empty.data(), 16)[0].UserIs(""));
    // A null pointer gives an empty list rather than being read.
    EXPECT_TRUE(ToolAccount::List(nullptr, 16).empty());
}

}  // namespace
