// The registry-shaped settings file: keys, values, round trips and what it refuses to read.

#include "Platform/Registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/TempDir.h"

using platform::Registry;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RegistryTest, RoundTripsKeysAndValuesAndDeletesSubtrees) {
    TempDir dir;
    const std::string path = dir.Path() + "/reg.ini";
    Registry r;
    r.CreateKey("A");
    // An empty value name is the key's default value, saved as "@"; the backslash makes A\{ID} a
    // subkey of A.
    EXPECT_TRUE(r.SetValue("A\\{ID}", "", "default"));
    EXPECT_TRUE(r.SetValue("A\\{ID}", "LocalService", "svc = x"));
    EXPECT_TRUE(r.SetValue("AB", "v", ""));
    // Refused: a newline in a value, '=' in a value name and ']' in a key name.
    EXPECT_FALSE(r.SetValue("A", "bad", "two\nlines"));
    EXPECT_FALSE(r.SetValue("A", "a=b", "x"));
    EXPECT_FALSE(r.SetValue("A]", "n", "x"));
    ASSERT_TRUE(r.Save(path));
    // Keys are saved in byte order, 'B' before '\\', and A is written although it holds no values;
    // the value is read back from after the first '=', so "svc = x" survives.
    EXPECT_EQ(ReadAll(path), "[A]\n[AB]\nv=\n[A\\{ID}]\n@=default\nLocalService=svc = x\n");

    Registry back;
    ASSERT_TRUE(back.Load(path));
    std::string value;
    EXPECT_TRUE(back.GetValue("A\\{ID}", "", value));
    EXPECT_EQ(value, "default");
    EXPECT_TRUE(back.GetValue("A\\{ID}", "LocalService", value));
    EXPECT_EQ(value, "svc = x");
    EXPECT_FALSE(back.GetValue("A", "LocalService", value));
    back.DeleteValue("A\\{ID}", "LocalService");
    EXPECT_FALSE(back.GetValue("A\\{ID}", "LocalService", value));

    back.DeleteKey("A");
    EXPECT_FALSE(back.HasKey("A"));
    // Deleting A takes its subkey A\{ID} with it.
    EXPECT_FALSE(back.HasKey("A\\{ID}"));
    EXPECT_TRUE(back.HasKey("AB")) << "a key that merely starts alike stays";
}

TEST(RegistryTest, RefusesWhatItCannotReadWhole) {
    TempDir dir;
    const std::string path = dir.Path() + "/reg.ini";
    const struct {
        std::string text;
        bool loads;
    } cases[] = {
        {"; comment\n\n[K]\n# other\nn=v\n", true},
        {"n=v\n", false},  // a value before any key
        {"[K]\njust words\n", false},
        {"[K]\n=v\n", false},  // a value without a name
        {"[K]\nn=" + std::string(Registry::kMaxLineChars, 'x') + "\n", false},
        {"[K]\n" + std::string(Registry::kMaxFileBytes, '\n'), false},
    };
    // The last two cases go past the line length limit and past the file size limit.
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        Registry r;
        // A failed Load leaves the registry empty rather than half filled.
        EXPECT_EQ(r.Load(path), c.loads) << c.text.substr(0, 40);
        if (!c.loads) {
            EXPECT_TRUE(r.IsEmpty());
        }
    }
    Registry r;
    EXPECT_FALSE(r.Load(dir.Path() + "/missing"));
}

}  // namespace
