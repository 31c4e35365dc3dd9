#include <gtest/gtest.h>

#include "Console/ConsoleApp.h"

namespace {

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
    const Case cases[] = {
        {R"(-name="Site A" -dir="/srv/a-b" -portRpc=50001 -id=3 -serverRpcPort=8182)", "Site A",
         "/srv/a-b", 3, 50001, 8182, false, "the manager's form, quoted name and dir"},
        {"-dir=/srv/a-b -id=2", "ORVO", "/srv/a", 2, 59000, 8181, false,
         "an unquoted hyphen starts a key; the rest is dropped"},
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
    };
    for (const auto& c : cases) {
        ConsoleApp app;
        const bool result = app.ParseCommandLine(c.text);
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

}  // namespace
