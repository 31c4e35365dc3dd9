// The manager's operations of BString: pieces, replacements, searches and bounded assignment.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "Util/BString.h"

namespace {

// Built from the pointer and Length, so a wrong length or an embedded zero shows in comparisons
// where c_str alone would hide it.
std::string S(const BString& s) {
    return std::string(s.c_str(), s.Length());
}

TEST(BStringAdditions, CopyIsDeepAndOutlivesTheOriginal) {
    auto original = std::make_unique<BString>("site directory");
    BString copy(*original);
    // Different buffer addresses show that the copy has storage of its own.
    EXPECT_NE(copy.c_str(), original->c_str());
    *original += " changed";
    EXPECT_EQ(S(copy), "site directory");
    // Destroying the original must leave the copy readable.
    original.reset();
    EXPECT_EQ(S(copy), "site directory");
    copy += '!';
    EXPECT_EQ(S(copy), "site directory!");
}

TEST(BStringAdditions, PieceConstructorStopsAtTheEndOfTheSource) {
    const BString source("Default0");
    struct Case {
        std::size_t offset, length;
        const char* expected;
    } cases[] = {
        {0, 7, "Default"}, {7, 1, "0"}, {3, 100, "ault0"},  {8, 1, ""},
        {100, 5, ""},      {2, 0, ""},  {0, 8, "Default0"},
    };
    for (const auto& c : cases) {
        // Offset and length are clamped to the source: on the 8-character "Default0", offset 3
        // with length 100 gives the 5 remaining characters "ault0", and an offset of 8 or more
        // gives an empty string.
        BString piece(source, c.offset, c.length);
        EXPECT_EQ(S(piece), c.expected) << c.offset << "," << c.length;
        // The two length accessors must agree after a piece is built.
        EXPECT_EQ(piece.GetLength(), piece.Length());
    }
}

TEST(BStringAdditions, AppendIntWritesDecimal) {
    BString s("port ");
    s.AppendInt(50001);
    s += ' ';
    s.AppendInt(-7);
    s += ' ';
    // INT_MIN checks the one value whose magnitude does not fit an int.
    s.AppendInt(INT_MIN);
    s.AppendFormat(" %s=%d", "id", 3);
    EXPECT_EQ(S(s), "port 50001 -7 -2147483648 id=3");
}

TEST(BStringAdditions, MidTakesTheRestOnlyWhenAsked) {
    const BString s("V3.00.07");
    BString out("old");
    // The third argument chooses between the rest of the text from the start index and an empty
    // result; a start at or past the length 8 gives empty either way, and the previous contents of
    // out are always replaced.
    s.Mid(out, 1, true);
    EXPECT_EQ(S(out), "3.00.07");
    s.Mid(out, 1, false);
    EXPECT_EQ(S(out), "");
    s.Mid(out, 8, true);
    EXPECT_EQ(S(out), "");
    s.Mid(out, 50, true);
    EXPECT_EQ(S(out), "");
    BString self("abcdef");
    // Source and destination may be the same object.
    self.Mid(self, 2, true);
    EXPECT_EQ(S(self), "cdef");
}

TEST(BStringAdditions, ReplaceChangesTheFirstOccurrenceOnly) {
    struct Case {
        const char* text;
        const char* find;
        const char* with;
        bool replaced;
        const char* expected;
        const char* why;
    } cases[] = {
        {"V3.00.07", "V", "", true, "3.00.07", "leading version letter removed"},
        {"3.00V.07V", "V", "", true, "3.00.07V", "text before the match is kept"},
        {"3.00.07", "V", "", false, "3.00.07", "no match"},
        {"aaa", "a", "bb", true, "bbaa", "only the first"},
        {"abc", "", "x", false, "abc", "empty find"},
        {"abc", nullptr, "x", false, "abc", "null find"},
        {"abc", "b", nullptr, false, "abc", "null replacement"},
        {"abc", "abc", "", true, "", "whole text"},
        {"abc", "c", "cdefghijklmnopqrstuvwxyz", true, "abcdefghijklmnopqrstuvwxyz", "grows"},
    };
    for (const auto& c : cases) {
        BString s(c.text);
        // Replace returns true only when it changed the text.
        EXPECT_EQ(s.Replace(c.find, c.with), c.replaced) << c.why;
        EXPECT_EQ(S(s), c.expected) << c.why;
    }
    BString self("xyz");
    // The replacement points into the string being changed, yet the result uses its old value: "y"
    // in "xyz" becomes "xyz", giving "xxyzz".
    EXPECT_TRUE(self.Replace("y", self.c_str()));  // the replacement is the string itself
    EXPECT_EQ(S(self), "xxyzz");
}

TEST(BStringAdditions, CharacterReplacementsAndSearch) {
    BString s("C:\\Orvo\\I_1");
    s.ReplaceFirstChar('\\', '/');
    EXPECT_EQ(S(s), "C:/Orvo\\I_1");
    s.ReplaceAllChars('\\', '/');
    EXPECT_EQ(S(s), "C:/Orvo/I_1");
    s.ReplaceAllChars('/', '\0');
    s.ReplaceFirstChar('\0', 'x');
    EXPECT_EQ(S(s), "C:/Orvo/I_1") << "a zero character changes nothing";

    // FindChar returns the index of the first match at or after the start, or -1; in "C:/Orvo/I_1"
    // the slashes sit at 2 and 7.
    EXPECT_EQ(s.FindChar(0, '/'), 2);
    EXPECT_EQ(s.FindChar(3, '/'), 7);
    EXPECT_EQ(s.FindChar(8, '/'), -1);
    EXPECT_EQ(s.FindChar(s.Length(), 'C'), -1);
    EXPECT_EQ(s.FindChar(1000, 'C'), -1) << "past the end";
    EXPECT_EQ(s.FindChar(0, '\0'), -1);
}

TEST(BStringAdditions, AssignNTakesAtMostNCharacters) {
    BString s("previous");
    // Five characters of "COM12;COM3" stop just before the semicolon.
    s.AssignN("COM12;COM3", 5);
    EXPECT_EQ(S(s), "COM12");
    s.AssignN("ab", 10);
    EXPECT_EQ(S(s), "ab") << "a text shorter than n ends at its terminator";
    s.AssignN(nullptr, 3);
    EXPECT_EQ(S(s), "ab") << "null does nothing";
    s.AssignN("xyz", 0);
    EXPECT_EQ(S(s), "");
    BString self("abcdef");
    // The source points into self's own buffer at offset 2, so "cde" must come from the old
    // contents.
    self.AssignN(self.c_str() + 2, 3);
    EXPECT_EQ(S(self), "cde");
}

}  // namespace
