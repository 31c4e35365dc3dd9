// Settings files: reads and writes over a table of files.

#include "Platform/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

using platform::IniFile;

// Written byte for byte, so each case controls its own line ends.
void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Read back in binary, so the CR LF that IniFile::Write produces is compared exactly.
std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ReadCase {
    const char* reason;
    const char* file;  // null: no file
    const char* section;
    const char* key;
    // Room for the answer counted like a C buffer: at most size minus one characters are copied,
    // so 5 keeps "ABCD" of "ABCDEFGH", 3 keeps "df" of the default and 0 copies nothing.
    std::size_t size;
    const char* expected;
};

TEST(IniFileRead, FindsValuesTheWayTheStoreExpects) {
    const std::vector<ReadCase> cases = {
        {"plain, CR LF", "[Application10001]\r\nKey4000=0002ABCD\r\n", "Application10001",
         "Key4000", 100, "0002ABCD"},
        {"LF only", "[Application10001]\nKey4000=0002ABCD\n", "Application10001", "Key4000", 100,
         "0002ABCD"},
        {"no line end at the end", "[A]\nK=V", "A", "K", 100, "V"},
        {"names compared without case", "[application10001]\nkey4000=0001\n", "Application10001",
         "Key4000", 100, "0001"},
        {"blanks trimmed", "  [ A ]  \r\n  K  =  v 1  \r\n", "A", "K", 100, "v 1"},
        {"comment lines are not keys", "[A]\n;K=bad\nK=good\n", "A", "K", 100, "good"},
        {"first section of a name wins", "[A]\nK=one\n[B]\nK=x\n[A]\nK=two\n", "A", "K", 100,
         "one"},
        {"first key wins", "[A]\nK=one\nK=two\n", "A", "K", 100, "one"},
        {"a key of another section does not count", "[B]\nK=other\n[A]\nJ=1\n", "A", "K", 100,
         "dflt"},
        {"keys before any section do not count", "K=early\n[A]\n", "A", "K", 100, "dflt"},
        {"missing section", "[B]\nK=1\n", "A", "K", 100, "dflt"},
        {"missing file", nullptr, "A", "K", 100, "dflt"},
        {"empty value", "[A]\nK=\n", "A", "K", 100, ""},
        {"cut to the size minus one", "[A]\nK=ABCDEFGH\n", "A", "K", 5, "ABCD"},
        {"default cut too", nullptr, "A", "K", 3, "df"},
        {"size 0 copies nothing", "[A]\nK=V\n", "A", "K", 0, ""},
        {"unknown sections and keys around", "; top\n[X]\nY=1\n[A]\nZ=2\nK=V\n[W]\n", "A", "K", 100,
         "V"},
    };
    TempDir dir;
    const std::string path = dir.Dir() + "Orvo.ini";
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // Removed before each case so one case's file never serves the next; a null file leaves it
        // missing.
        std::remove(path.c_str());
        if (c.file != nullptr) Put(path, c.file);
        // Prefilled so every case shows that Read replaces the output, even when it falls back to
        // the default.
        std::string out = "junk";
        const std::size_t n = IniFile::Read(path, c.section, c.key, "dflt", out, c.size);
        EXPECT_EQ(out, c.expected);
        // The count returned is the length of what was stored, whether value, default or cut.
        EXPECT_EQ(n, out.size());
    }
}

struct WriteCase {
    const char* reason;
    const char* before;  // null: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

TEST(IniFileWrite, ChangesOneValueAndKeepsEverythingElse) {
    const std::vector<WriteCase> cases = {
        {"in place, comments and order kept",
         "; settings\r\n[Application10001]\r\nKey4000=0000\r\n; note\r\nKey4001=0001FFFF\r\n"
         "[Other]\r\nX=1\r\n",
         "Application10001", "Key4000", "00020001ABCD",
         "; settings\r\n[Application10001]\r\nKey4000=00020001ABCD\r\n; note\r\n"
         "Key4001=0001FFFF\r\n[Other]\r\nX=1\r\n"},
        {"the key keeps its own spelling", "[application10001]\nkey4000=0000\n", "Application10001",
         "Key4000", "0001002A", "[application10001]\r\nkey4000=0001002A\r\n"},
        {"a new key goes after the last entry of its section",
         "[A]\r\nK1=1\r\n; trailing comment\r\n\r\n[B]\r\nK1=2\r\n", "A", "K2", "x",
         "[A]\r\nK1=1\r\nK2=x\r\n; trailing comment\r\n\r\n[B]\r\nK1=2\r\n"},
        {"a new key in an empty section", "[A]\r\n[B]\r\n", "A", "K", "v", "[A]\r\nK=v\r\n[B]\r\n"},
        {"a new section at the end", "[A]\nK=1\n", "B", "K", "2", "[A]\r\nK=1\r\n[B]\r\nK=2\r\n"},
        {"a missing file is created", nullptr, "Application10002", "Key4000", "",
         "[Application10002]\r\nKey4000=\r\n"},
        {"LF lines are rewritten with CR LF", "[A]\nK=1\nJ=2\n", "A", "J", "3",
         "[A]\r\nK=1\r\nJ=3\r\n"},
        {"only the first section of a name is changed", "[A]\nK=1\n[A]\nK=2\n", "A", "K", "9",
         "[A]\r\nK=9\r\n[A]\r\nK=2\r\n"},
    };
    TempDir dir;
    const std::string path = dir.Dir() + "Orvo.ini";
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.reason);
        std::remove(path.c_str());
        if (c.before != nullptr) Put(path, c.before);
        ASSERT_TRUE(IniFile::Write(path, c.section, c.key, c.value));
        EXPECT_EQ(Get(path), c.after);
        std::string out;
        IniFile::Read(path, c.section, c.key, "dflt", out, 1000);
        EXPECT_EQ(out, c.value);
        // Only the permission bits are compared: whether the file existed or Write created it,
        // they end up 0600, read and write for the owner only.
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(IniFileWrite, FailureLeavesNothingBehind) {
    TempDir dir;
    // The directory does not exist, so Write cannot create the file, and no file is left for a
    // later Read to find.
    const std::string path = dir.Dir() + "missing/Orvo.ini";
    EXPECT_FALSE(IniFile::Write(path, "A", "K", "V"));
    std::string out;
    IniFile::Read(path, "A", "K", "dflt", out, 100);
    EXPECT_EQ(out, "dflt");
}

}  // namespace
