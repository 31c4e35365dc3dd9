/*
 * Drives ConsoleApp::ParseCommandLine through two tables of command lines, with a fresh ConsoleApp
 * for each line. The first table checks the fields read (name, directory, id, both ports, the
 * version probe) and that the call succeeds exactly when the id is nonzero. The second checks the
 * help flag and the first unknown switch. Where a line gives no value, the defaults show through:
 * name ORVO, RPC port 59000, server RPC port 8181.
 */
#include <gtest/gtest.h>

#include "Console/ConsoleApp.h"

namespace {

// One command line and what parsing it must yield. A null dir leaves the directory unchecked, and
// why is printed on failure.
struct Case {
    const char* text;
    const char* name;
    const char* dir;
    int id;
    int portRpc;
    int serverRpcPort;
    bool probe;
    const char* why;
};

TEST(ConsoleCommandLine, ReadsTheManagersWords) {
    // Worked numbers: 70000 is kept in 16 bits as 70000 - 65536 = 4464. In a=b=c the later '='
    // signs are lost, giving abc. In -dir="/srv/a b"-id=3 the text after the closing quote joins
    // the value minus its '=', giving /srv/a b-id3, while the later -id=4 sets the id. In
    // -id=2-dir=/srv/x the number stops at the hyphen, giving 2. A valid two-byte UTF-8 name
    // becomes one ISO-8859-1 byte per character, but the directory keeps its bytes.
    const Case cases[] = {
        {R"(-name="Site A" -dir="/srv/a-b" -portRpc=50001 -id=3 -serverRpcPort=8182)", "Site A",
         "/srv/a-b", 3, 50001, 8182, false, "the manager's form, quoted name and dir"},
        {"-dir=/srv/a-b -id=2", "ORVO", "/srv/a-b", 2, 59000, 8181, false,
         "a hyphen inside an unquoted value is part of it"},
        {"-dir=/tmp/a-b-c/-x -name=x-y -id=2", "x-y", "/tmp/a-b-c/-x", 2, 59000, 8181, false,
         "hyphens after other characters, even after a slash, stay in the value"},
        {"-id=2\t-dir=/srv/t-b", "ORVO", "/srv/t-b", 2, 59000, 8181, false,
         "a tab separates words as a blank does"},
        {"-id=2-dir=/srv/x", "ORVO", nullptr, 2, 59000, 8181, false,
         "a hyphen glued to a value starts no key"},
        {R"(-name="a -b" -dir="/srv/q-r" -id=6)", "a -b", "/srv/q-r", 6, 59000, 8181, false,
         "inside quotes a hyphen after a blank starts no key"},
        {R"(-dir="/srv/a b"-id=3 -id=4)", "ORVO", "/srv/a b-id3", 4, 59000, 8181, false,
         "a hyphen right after a closing quote belongs to the value"},
        {"-ID=7", "ORVO", nullptr, 7, 59000, 8181, false, "keys are compared in lower case"},
        {"-Name=MiXed -id=1", "MiXed", nullptr, 1, 59000, 8181, false, "values keep their case"},
        {"-id=abc", "ORVO", nullptr, 0, 59000, 8181, false, "no digits give 0"},
        {"-id= 12x", "ORVO", nullptr, 12, 59000, 8181, false, "leading blanks, stops at a letter"},
        {"-id=70000", "ORVO", nullptr, 4464, 59000, 8181, false, "kept in 16 bits"},
        {"-id=+5", "ORVO", nullptr, 5, 59000, 8181, false, "a sign is allowed"},
        {"-name=a=b=c -id=4", "abc", nullptr, 4, 59000, 8181, false, "a further '=' is dropped"},
        {"junk before -id=5", "ORVO", nullptr, 5, 59000, 8181, false, "text before the first '-'"},
        {"-id=3 -serverRpcPort=0", "ORVO", nullptr, 3, 59000, 0, false, "no reports"},
        {"-name=\"  two  \" -id=1", "  two  ", nullptr, 1, 59000, 8181, false,
         "blanks kept, one trailing blank dropped"},
        {"-version=1 -id=0", "ORVO", nullptr, 0, 59000, 8181, true, "the manager's probe"},
        {"version", "ORVO", nullptr, 0, 59000, 8181, true, "the word alone"},
        {R"(-name="Conversion" -id=3)", "Conversion", nullptr, 3, 59000, 8181, false,
         "a name that holds the word is no probe"},
        {R"(-dir="/srv/version" -id=3)", "ORVO", "/srv/version", 3, 59000, 8181, false,
         "a quoted directory named version is no probe"},
        {"-dir=/srv/version -id=3", "ORVO", "/srv/version", 3, 59000, 8181, false,
         "nor an unquoted one"},
        {"-name=\"S\xC3\xA3o Paulo\" -dir=\"/srv/I_1_S\xC3\xA3o Paulo\" -id=1", "S\xE3o Paulo",
         "/srv/I_1_S\xC3\xA3o Paulo", 1, 59000, 8181, false,
         "the name arrives in UTF-8, as the manager writes it, and is kept in ISO-8859-1; the "
         "directory stays a file name"},
        {"-name=S\xE3o -id=1", "S\xE3o", nullptr, 1, 59000, 8181, false,
         "a name that is no UTF-8 is kept as it came"},
        {"-name=\xC5\x81\xC3\xB3"
         "d\xC5\xBA -id=1",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         nullptr, 1, 59000, 8181, false, "so is one with a character beyond ISO-8859-1"},
    };
    // A new ConsoleApp per case, so values from an earlier line cannot show up as defaults in a
    // later one.
    for (const auto& c : cases) {
        ConsoleApp app;
        const bool result = app.ParseCommandLine(c.text);
        // Success follows the id alone: both probe cases and -id=abc read 0, so they report
        // failure.
        EXPECT_EQ(result, c.id != 0) << c.text;
        EXPECT_EQ(app.Name(), c.name) << c.why;
        if (c.dir != nullptr) {
            EXPECT_EQ(app.Dir(), c.dir) << c.why;
        }
        EXPECT_EQ(app.Id(), c.id) << c.why;
        EXPECT_EQ(app.PortRpc(), c.portRpc) << c.why;
        EXPECT_EQ(app.ServerRpcPort(), c.serverRpcPort) << c.why;
        EXPECT_EQ(app.IsVersionProbe(), c.probe) << c.why;
    }
}

TEST(ConsoleCommandLine, TellsHelpAndUnknownSwitchesApart) {
    // Unknown switches are reported by key alone, as -verbose for -verbose=1. --version is unknown
    // while -version is the probe's word. Values that look like switches, quoted or after '=', are
    // not switches.
    const struct {
        const char* text;
        bool help;
        const char* unknown;  // the first unknown switch, or null
        const char* why;
    } cases[] = {
        {"--help", true, nullptr, "the long form"},
        {"-h", true, nullptr, "the short form"},
        {"-H", true, nullptr, "keys in lower case"},
        {"-id=3 --help", true, nullptr, "after other switches"},
        {"-x", false, "-x", "a switch the console does not know"},
        {"--version", false, "--version", "the console has no --version"},
        {"-id=3 -verbose=1", false, "-verbose", "an unknown key with a value"},
        {"-version", false, nullptr, "the probe's word"},
        {R"(-name="Site A" -dir="/srv/a-b" -portRpc=50001 -id=3 -serverRpcPort=8182)", false,
         nullptr, "the manager's form"},
        {R"(-name="-x" -dir=/tmp/-h -id=3)", false, nullptr, "switch-like values are values"},
    };
    for (const auto& c : cases) {
        // Attaches the case's why to every failure inside this iteration.
        SCOPED_TRACE(c.why);
        ConsoleApp app;
        // The success result is ignored here; only the help flag and unknown switches are checked.
        app.ParseCommandLine(c.text);
        EXPECT_EQ(app.HelpAsked(), c.help) << c.text;
        if (c.unknown == nullptr) {
            EXPECT_TRUE(app.UnknownSwitches().empty()) << c.text;
        } else {
            // An ASSERT failure returns from the whole test, so later cases go unchecked.
            ASSERT_FALSE(app.UnknownSwitches().empty()) << c.text;
            // Only the first reported unknown switch is compared.
            EXPECT_EQ(app.UnknownSwitches().front(), c.unknown);
        }
    }
}

}  // namespace
