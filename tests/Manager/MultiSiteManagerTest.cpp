// The manager's main object: its configuration file, its tables and its first start.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Manager/MultiSiteManager.h"
#include "Manager/XmlDocument.h"
#include "Platform/Socket.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

namespace {

// Hashes a password with the manager's own EncryptPassword, so expected digests in these tests
// follow the manager's hashing instead of being written out by hand.
std::string DigestOf(const char* password) {
    BString out;
    MultiSiteManager::EncryptPassword(out, password);
    return out.c_str();
}

// Digest of the build's default administrator password; Summary prints "default" when the manager
// holds exactly this value, so expected lines do not depend on what the macro holds.
const std::string kDefaultDigest = DigestOf(ORVO_DEFAULT_ADMIN_PASSWORD);

using test_support::FreePort;

// Reads in binary so comparisons of saved files see every byte and newline as written; a file that
// cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncates first, so a shorter text fully replaces a longer one; the temporary stream is flushed
// and closed at the end of the statement.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// One line that shows every setting and table.
std::string Summary(const MultiSiteManager& m) {
    // Tables are printed in the order they iterate, which the expected strings show as ascending
    // by id.
    std::ostringstream s;
    // A digest other than the default is printed in quotes, so an empty digest shows as '' and is
    // not mistaken for the default.
    const std::string digest = m.PasswordEncrypted().c_str();
    s << "rpc=" << m.GetXmlRpcPort() << " http=" << m.GetHttpServerPort()
      << " auto=" << m.GetAutoStart()
      << " pw=" << (digest == kDefaultDigest ? std::string("default") : "'" + digest + "'");
    GroupTable groups;
    m.GetGroupTable(groups);
    s << " groups=[";
    for (const auto& [id, name] : groups)
        s << id << ':' << name.c_str() << ';';
    InstanceTable instances;
    m.GetInstanceTable(instances);
    s << "] inst=[";
    for (const auto& [id, r] : instances)
        s << id << ':' << r.name.c_str() << ':' << r.rpcPort << ':' << r.groupId << ';';
    s << ']';
    return s.str();
}

// What Summary gives when the file offers nothing usable: ports 8181 and 8180, auto start off, the
// default password digest, the one group 0 named Principal and no instances.
constexpr const char* kDefaults =
    "rpc=8181 http=8180 auto=0 pw=default groups=[0:Principal;] inst=[]";

// Wraps a body in the declaration and the root element the loader accepts; the body is pasted as
// is, so malformed bodies can be tested too.
std::string Config(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<OrvoMultiSiteMaldren>" + body + "</OrvoMultiSiteMaldren>";
}

// Each test gets a fresh temporary base directory, a capture of the debug log and a fresh manager;
// the manager is declared last, so it is destroyed before the directory it writes to.
class ManagerTest : public ::testing::Test {
protected:
    // Dir() ends with a separator, since ConfigPath and the site paths below append names to it
    // directly.
    void SetUp() override { manager.SetBaseDirectory(dir.Dir().c_str()); }
    std::string ConfigPath() const { return dir.Dir() + MultiSiteManager::kConfigFileName; }
    // Writes the text as the configuration file, reloads it and returns the resulting summary.
    std::string LoadFrom(const std::string& text) {
        WriteAll(ConfigPath(), text);
        manager.LoadConfig();
        return Summary(manager);
    }

    TempDir dir;
    DebugCapture log;
    MultiSiteManager manager;
};

TEST_F(ManagerTest, LoadConfigTakesWhatTheFileHoldsAndDefaultsTheRest) {
    // Each case gives the file text, the summary expected after loading it and a reason shown on
    // failure. For example, HttpServerPort 70000 is kept as 16 bits: 70000 − 65536 = 4464. In the
    // group case, only the first entry with id 3 and the entry with id 25 survive; entries lacking
    // an id or a text name, and the foreign Outro element, are dropped.
    struct Case {
        std::string file;  // empty: no file
        std::string expected;
        const char* why;
    } cases[] = {
        {"", kDefaults, "no file"},
        {" ", kDefaults, "a blank file"},
        {"<OrvoMultiSiteMaldren><XmlRpcPort>1</XmlRpcPort>", kDefaults, "does not parse"},
        {"<Other><XmlRpcPort>9000</XmlRpcPort></Other>", kDefaults, "a root of another name"},
        {"<?xml version=\"1.0\"?>", kDefaults, "no root element"},
        {Config("<XmlRpcPort>9000</XmlRpcPort><HttpServerPort>9001</HttpServerPort>"
                "<PasswordEncrypted>ABC</PasswordEncrypted><AutoStartOrvo>TRUE</AutoStartOrvo>"),
         "rpc=9000 http=9001 auto=1 pw='ABC' groups=[0:Principal;] inst=[]", "settings"},
        {Config("<AutoStartOrvo></AutoStartOrvo>"),
         "rpc=8181 http=8180 auto=1 pw=default groups=[0:Principal;] inst=[]",
         "an empty AutoStartOrvo turns auto start on"},
        {Config("<AutoStartOrvo>0</AutoStartOrvo><PasswordEncrypted/>"),
         "rpc=8181 http=8180 auto=0 pw='' groups=[0:Principal;] inst=[]",
         "an empty digest is kept"},
        {Config("<XmlRpcPort><x/></XmlRpcPort><HttpServerPort>70000</HttpServerPort>"),
         "rpc=8181 http=4464 auto=0 pw=default groups=[0:Principal;] inst=[]",
         "no text keeps the default; numbers are taken as 16 bits"},
        {Config("<Grupos><Grupo><Id>3</Id><Name>Norte</Name></Grupo>"
                "<Grupo><Id>3</Id><Name>Sul</Name></Grupo>"
                "<Grupo><Id>25</Id><Name>Fora</Name></Grupo>"
                "<Grupo><Name>SemId</Name></Grupo><Grupo><Id>4</Id></Grupo>"
                "<Grupo><Id>5</Id><Name><b/></Name></Grupo><Outro><Id>6</Id><Name>X</Name></Outro>"
                "</Grupos>"),
         "rpc=8181 http=8180 auto=0 pw=default groups=[3:Norte;25:Fora;] inst=[]",
         "first of an id wins; incomplete and foreign entries are skipped"},
        {Config("<Grupos><Grupo><Name>SemId</Name></Grupo></Grupos>"), kDefaults,
         "no valid group: the default group"},
        {Config("<OrvoInstances>"
                "<Orvo><Identity>2</Identity><Name>B</Name><XmlRpcPort>50002</XmlRpcPort>"
                "<GrupoId>1</GrupoId></Orvo>"
                "<Orvo><Identity>2</Identity><Name>Dup</Name></Orvo>"
                "<Orvo><Identity>7</Identity><Name>NoGroup</Name><XmlRpcPort>1</XmlRpcPort></Orvo>"
                "<Orvo><Name>NoId</Name></Orvo>"
                "</OrvoInstances>"),
         "rpc=8181 http=8180 auto=0 pw=default groups=[0:Principal;] "
         "inst=[0:NoId:0:0;2:B:50002:1;7:NoGroup:1:0;]",
         "first of an id wins; a missing GrupoId or Identity reads 0"},
        {Config("<OrvoInstances><Orvo><Identity></Identity><Name>E</Name></Orvo></OrvoInstances>"),
         "rpc=8181 http=8180 auto=0 pw=default groups=[0:Principal;] inst=[0:E:0:0;]",
         "an empty Identity loads under id 0"},
        {Config("<OrvoInstances><Orvo><Identity><i>1</i></Identity><Name>E</Name></Orvo>"
                "<Orvo><Identity>3</Identity><Name>C</Name><GrupoId><g/></GrupoId></Orvo>"
                "</OrvoInstances>"),
         kDefaults, "a child with no text skips the entry"},
        {Config("<OrvoInstances><Orvo><Identity>4</Identity><Name>../../etc</Name></Orvo>"
                "<Orvo><Identity>5</Identity><Name>a\"b</Name></Orvo></OrvoInstances>"),
         kDefaults, "names that leave the instances root or break the command line"},
    };
    // The same manager reloads for every case, so each expectation also shows that LoadConfig
    // starts again from defaults instead of keeping the previous case's values.
    for (const auto& c : cases) {
        // The file is removed first so that a case meaning "no file" does not find the previous
        // case's file.
        std::filesystem::remove(ConfigPath());
        if (!c.file.empty()) WriteAll(ConfigPath(), c.file);
        manager.LoadConfig();
        EXPECT_EQ(Summary(manager), c.expected) << c.why;
    }
}

TEST_F(ManagerTest, SaveAndLoadRoundTripGroupsInstancesAndSettings) {
    // Group and instance names use character references and the escaped &, < and >, so the round
    // trip covers both decoding on load and escaping on save.
    const std::string original = LoadFrom(
        Config("<XmlRpcPort>9100</XmlRpcPort><HttpServerPort>9101</HttpServerPort>"
               "<PasswordEncrypted>0123456789ABCDEF0123456789ABCDEF01234567</PasswordEncrypted>"
               "<AutoStartOrvo>TRUE</AutoStartOrvo>"
               "<Grupos><Grupo><Id>0</Id><Name>Principal</Name></Grupo>"
               "<Grupo><Id>19</Id><Name>S&#227;o Paulo &amp; &lt;Sul&gt;</Name></Grupo></Grupos>"
               "<OrvoInstances>"
               "<Orvo><Identity>1</Identity><Name>Default0</Name><XmlRpcPort>50001</XmlRpcPort>"
               "<GrupoId>0</GrupoId></Orvo>"
               "<Orvo><Identity>12</Identity><Name>Filial Jos&#233; = 'x'</Name>"
               "<XmlRpcPort>50012</XmlRpcPort><GrupoId>19</GrupoId></Orvo>"
               "</OrvoInstances>"));
    // In memory, the references and entities are resolved to their characters.
    EXPECT_EQ(original,
              "rpc=9100 http=9101 auto=1 pw='0123456789ABCDEF0123456789ABCDEF01234567' "
              "groups=[0:Principal;19:S\xE3o Paulo & <Sul>;] "
              "inst=[1:Default0:50001:0;12:Filial Jos\xE9 = 'x':50012:19;]");

    // SaveConfig reports success; the saved text is then checked for its layout.
    ASSERT_TRUE(manager.SaveConfig());
    const std::string saved = ReadAll(ConfigPath());
    // rfind with position 0 is a starts-with test: the file must open with the declaration and the
    // root element.
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\"?>\n<OrvoMultiSiteMaldren>", 0), 0u) << saved;
    // Special characters are written back as the same references, and each child element starts on
    // its own line.
    EXPECT_NE(saved.find("\n<Grupo>\n<Id>19</Id>\n<Name>S&#227;o Paulo &amp; &lt;Sul&gt;</Name>"
                         "</Grupo></Grupos>"),
              std::string::npos)
        << saved;

    // A second manager on the same directory has only the file to go by, so an equal summary
    // proves the file carries the whole state.
    MultiSiteManager other;
    other.SetBaseDirectory(dir.Dir().c_str());
    other.LoadConfig();
    EXPECT_EQ(Summary(other), original);
    ASSERT_TRUE(other.SaveConfig());
    // Saving unchanged state twice must give byte-identical text, so the output does not depend on
    // which manager wrote it.
    EXPECT_EQ(ReadAll(ConfigPath()), saved) << "a second save writes the same text";
    // xmllint must be on the PATH; an exit status of 0 means the saved file is well-formed.
    EXPECT_EQ(std::system(("xmllint --noout '" + ConfigPath() + "'").c_str()), 0);

    // Only the owner may read or write the file: mode 0600.
    struct stat st {};
    ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds the password digest";
}

TEST_F(ManagerTest, SettersSaveAtOnce) {
    manager.LoadConfig();
    manager.SetRpcServerPort(9200);
    manager.SetWebServerPort(9201);
    // Any nonzero value counts as on, so 5 is read back as auto=1.
    manager.SetAutoStart(5);
    manager.SetAdminPassword("nova senha");
    // No SaveConfig call is made here: a fresh manager sees every setter's value, so each setter
    // wrote the file itself.
    MultiSiteManager other;
    other.SetBaseDirectory(dir.Dir().c_str());
    other.LoadConfig();
    EXPECT_EQ(Summary(other), "rpc=9200 http=9201 auto=1 pw='" + DigestOf("nova senha") +
                                  "' groups=[0:Principal;] inst=[]");
    // No password, and none longer than the login page's field takes, can lock the
    // administrator out: they change nothing.
    const std::string longest(SettingsCheck::kMaxPasswordChars, 'x');
    const std::string longer = longest + "y";
    // A null pointer, an empty string and an over-long password are each refused. The reason names
    // the password field, and the stored digest stays as it was.
    for (const char* refused : {static_cast<const char*>(nullptr), "", longer.c_str()}) {
        SettingsCheck::Result why;
        EXPECT_FALSE(manager.SetAdminPassword(refused, &why));
        EXPECT_EQ(why.field, SettingsCheck::kAdminPassword);
        EXPECT_EQ(std::string(manager.PasswordEncrypted().c_str()), DigestOf("nova senha"));
    }
    EXPECT_TRUE(manager.SetAdminPassword(longest.c_str()));
    BString copy;
    // GetPasswordEncrypted copies the digest into a string owned by the caller.
    manager.GetPasswordEncrypted(copy);
    EXPECT_EQ(std::string(copy.c_str()), DigestOf(longest.c_str()));
    // No log line may contain either stored digest or the refused long password.
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find(DigestOf("nova senha")), std::string::npos) << line;
        EXPECT_EQ(line.find(DigestOf(longest.c_str())), std::string::npos) << line;
        EXPECT_EQ(line.find(longer), std::string::npos) << line;
    }
}

// Digests are upper-case hexadecimal SHA-1. A null password hashes like the empty string, and both
// values checked are the well-known SHA-1 results for "abc" and for empty input.
TEST(ManagerPassword, DigestIsUpperCaseSha1OfTheBytes) {
    EXPECT_EQ(DigestOf("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(DigestOf(nullptr), DigestOf(""));
    EXPECT_EQ(DigestOf(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST_F(ManagerTest, FailedSaveIsLoggedAndChangesNothing) {
    // A base directory that is a file: nothing can be created below it, even for root.
    const std::string notADirectory = dir.Dir() + "plain-file";
    WriteAll(notADirectory, "x");
    // With the base directory a plain file, LoadConfig finds no configuration and the manager
    // keeps its defaults.
    manager.SetBaseDirectory(notADirectory.c_str());
    manager.LoadConfig();
    SettingsCheck::Result why;
    // The setter refuses the change and gives the manager's reason for a configuration file that
    // cannot be written.
    EXPECT_FALSE(manager.SetRpcServerPort(9300, &why));
    EXPECT_EQ(why.Text(),
              "arquivo de configura\xE7\xE3o: n\xE3o p\xF4"
              "de ser gravado; nada foi mudado");
    // SaveConfig fails too and logs the failure; memory keeps port 8181, and the plain file keeps
    // its one byte.
    EXPECT_FALSE(manager.SaveConfig());
    EXPECT_TRUE(log.Contains("SaveConfig: não foi possível gravar"));
    EXPECT_EQ(manager.GetXmlRpcPort(), 8181);
    EXPECT_EQ(Summary(manager), kDefaults);
    EXPECT_EQ(ReadAll(notADirectory), "x");
}

TEST_F(ManagerTest, SaveCutShortLeavesThePreviousFileIntact) {
    manager.LoadConfig();
    InstanceRecord record;
    record.id = 1;
    record.name = "Default0";
    record.rpcPort = 50001;
    // AddOrvo saves at once and creates the site's directory under Orvo, which the directory
    // listing below expects.
    manager.AddOrvo(record);
    const std::string previous = ReadAll(ConfigPath());
    // The file must be longer than the 300-byte limit set below, so that the next save is cut off
    // partway through.
    ASSERT_GT(previous.size(), 300u);

    // The system refuses to let the process write past 300 bytes of any file, so the next save
    // fails in the middle of writing its bytes.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing the
    // test process.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the old limits can be set back right after the two calls.
    small.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool set = manager.SetRpcServerPort(9400);
    const bool saved = manager.SaveConfig();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    // The limit and the signal handler are restored before any check, so a failing check cannot
    // leave them in place.
    EXPECT_FALSE(set);
    EXPECT_FALSE(saved);
    // The old file is intact byte for byte, so the failed save did not write into it in place.
    EXPECT_EQ(ReadAll(ConfigPath()), previous);
    EXPECT_EQ(manager.GetXmlRpcPort(), 8181) << "memory keeps the value the file holds";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the site directory and the configuration file remain: the cut-off save cleaned up its
    // temporary file.
    EXPECT_EQ(names, (std::vector<std::string>{"Orvo", MultiSiteManager::kConfigFileName}))
        << "no temporary file is left behind";
    // With the limit lifted, the same change succeeds and reaches the file.
    EXPECT_TRUE(manager.SetRpcServerPort(9400));
    EXPECT_NE(ReadAll(ConfigPath()).find("<XmlRpcPort>9400</XmlRpcPort>"), std::string::npos);
}

// Every change of a setting or a table, with a file system that takes no more bytes: each one
// answers that it failed, and memory, file and site directories stay as they were.
TEST_F(ManagerTest, ChangesTakeEffectOnlyOnceTheFileHoldsThem) {
    manager.LoadConfig();
    // The test treats a return of 1 as success for AddGroup, and the cases below do the same.
    ASSERT_EQ(manager.AddGroup("Norte"), 1);
    // Free ports: a removal first asks whoever answers on the site's port to stop.
    InstanceRecord one;
    one.id = 1;
    one.name = "Um";
    one.rpcPort = FreePort();
    ASSERT_TRUE(manager.AddOrvo(one));
    InstanceRecord two = one;
    two.id = 2;
    two.name = "Dois";
    two.rpcPort = FreePort();
    // Picks again until the two sites have different ports.
    while (two.rpcPort == one.rpcPort)
        two.rpcPort = FreePort();
    ASSERT_TRUE(manager.AddOrvo(two));
    const std::string summary = Summary(manager);
    const std::string file = ReadAll(ConfigPath());
    // The file exceeds 300 bytes, so under the limit below every save is cut off.
    ASSERT_GT(file.size(), 300u);
    // Every path under the base directory, sorted, so site directories created, renamed or removed
    // by a change show up as a difference.
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();

    InstanceRecord three = one;
    three.id = 3;
    three.name = "Tres";
    // The port after site two's, with 65535 wrapping to 1024, moved up by one if it equals site
    // one's; for example, if site two uses 65535, site three gets 1024.
    three.rpcPort = static_cast<std::uint16_t>(two.rpcPort == 65535 ? 1024 : two.rpcPort + 1);
    if (three.rpcPort == one.rpcPort) ++three.rpcPort;
    // Same id as site two with a new name, so ChangeOrvo would have a site directory to rename.
    InstanceRecord renamed = two;
    renamed.name = "Dois novo";
    // Each case's function returns true when the manager reported the change as done: 1 for the
    // removal, addition and renaming calls that return a count or id, and anything but
    // kGroupNotSaved for RemoveGroup.
    struct Case {
        const char* what;
        std::function<bool()> change;
    } cases[] = {
        {"SetAdminPassword", [&] { return manager.SetAdminPassword("nova"); }},
        {"SetAutoStart", [&] { return manager.SetAutoStart(1); }},
        {"SetRpcServerPort", [&] { return manager.SetRpcServerPort(9000); }},
        {"SetWebServerPort", [&] { return manager.SetWebServerPort(9001); }},
        {"SetConfig", [&] { return manager.SetConfig(9000, 9001, 1); }},
        {"AddOrvo", [&] { return manager.AddOrvo(three); }},
        {"ChangeOrvo", [&] { return manager.ChangeOrvo(renamed); }},
        {"RemoveOrvo", [&] { return manager.RemoveOrvo(2) == 1; }},
        {"AddGroup", [&] { return manager.AddGroup("Sul") == 1; }},
        {"RenameGroup", [&] { return manager.RenameGroup(1, "Sul") == 1; }},
        {"RemoveGroup", [&] { return manager.RemoveGroup(1) != MultiSiteManager::kGroupNotSaved; }},
    };

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<std::string> answeredDone;
    // The changes run in order under the limit; since each one fails, each starts from the same
    // unchanged state.
    for (const auto& c : cases) {
        if (c.change()) answeredDone.push_back(c.what);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(answeredDone, std::vector<std::string>{}) << "reported as saved";
    EXPECT_EQ(Summary(manager), summary);
    EXPECT_EQ(ReadAll(ConfigPath()), file);
    EXPECT_EQ(listing(), before) << "no stray directory, no rename, no removal";
    // Site three never got a status record, and site two kept its record.
    StatusTable statuses;
    manager.GetStatusTable(statuses);
    EXPECT_EQ(statuses.count(3), 0U);
    EXPECT_EQ(statuses.count(2), 1U);

    // With room again the same changes are made.
    EXPECT_TRUE(manager.SetAdminPassword("nova"));
    EXPECT_TRUE(manager.AddOrvo(three));
    // A site's directory is named I_<id>_<name> under Orvo.
    EXPECT_TRUE(std::filesystem::is_directory(dir.Dir() + "Orvo/I_3_Tres"));
}

TEST_F(ManagerTest, StaleTemporaryFilesOfTheFileAreRemovedAndNothingElse) {
    const std::string config = MultiSiteManager::kConfigFileName;
    // The names a save's temporary files take: a dot, the configuration file's name, ".tmp-" and
    // six letters or digits.
    const std::vector<std::string> ours = {"." + config + ".tmp-a1B2c3",
                                           "." + config + ".tmp-ZZZZZZ"};
    // An administrator's copies beside the file, whatever their suffix, are never taken for a
    // save's leftovers.
    const std::vector<std::string> others = {config,
                                             config + ".backup",
                                             config + ".old123",
                                             config + ".a1B2c3",
                                             config + ".tmp-a1B2c3",
                                             "." + config + ".tmp-abc12",
                                             "." + config + ".tmp-abc1234",
                                             "." + config + ".tmp-ab-12c",
                                             "." + config + ".a1B2c3",
                                             ".Other.xml.tmp-a1B2c3",
                                             ".x" + config + ".tmp-a1B2c3"};
    for (const auto& name : ours)
        WriteAll(dir.Dir() + name, "<partial");
    for (const auto& name : others)
        WriteAll(dir.Dir() + name, "keep");
    // A directory that matches the pattern is left alone; only files are removed.
    std::filesystem::create_directory(dir.Dir() + "." + config + ".tmp-D1r123");

    // The return value counts removed files, and the log reports the same count.
    EXPECT_EQ(manager.RemoveStaleTemporaryFiles(), 2);
    for (const auto& name : ours)
        EXPECT_FALSE(std::filesystem::exists(dir.Dir() + name)) << name;
    for (const auto& name : others)
        EXPECT_EQ(ReadAll(dir.Dir() + name), "keep") << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.Dir() + "." + config + ".tmp-D1r123"));
    EXPECT_TRUE(log.Contains("2 arquivo(s) temporario(s)"));
    // A second pass finds nothing left and returns 0.
    EXPECT_EQ(manager.RemoveStaleTemporaryFiles(), 0);
}

TEST_F(ManagerTest, ConcurrentSavesNeverLeaveAMixedOrEmptyFile) {
    manager.LoadConfig();
    // Thirty sites make the file large enough that a save takes several writes.
    for (std::uint16_t id = 1; id <= 30; ++id) {
        InstanceRecord record;
        record.id = id;
        record.name.Format("Site%d", static_cast<int>(id));
        record.rpcPort = static_cast<std::uint16_t>(50000 + id);
        manager.AddOrvo(record);
    }
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::atomic<int> reads{0};
    // Parses the file over and over while the saves run. A read that fails, or that finds no
    // OrvoInstances or fewer or more than 30 children in it, counts as bad, since each of these
    // would mean the reader saw a partly written or empty file.
    std::thread reader([&] {
        while (!done.load()) {
            XmlDocument doc;
            const int ok = doc.LoadFile(ConfigPath().c_str());
            const XmlNode* root = doc.GetRootElement();
            const XmlNode* orvos = root ? root->FindChildElement("OrvoInstances") : nullptr;
            if (ok == 0 || orvos == nullptr || orvos->ChildCount() != 30) ++badReads;
            ++reads;
        }
    });
    // Four writers make 20 changes each through different entry points: three through setters that
    // save on their own, and one through a status change followed by an explicit SaveConfig.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                switch (t) {
                    case 0:
                        manager.SetRpcServerPort(static_cast<std::uint16_t>(9000 + i));
                        break;
                    case 1:
                        manager.SetAutoStart(i % 2);
                        break;
                    case 2:
                        manager.SetAdminPassword(std::to_string(i).c_str());
                        break;
                    default:
                        // With i below 20, the ids touched are 1 to 20, and the running and link
                        // flags alternate.
                        manager.SetOrvoStatus(static_cast<std::uint16_t>(1 + i % 30), 1, i % 2, i);
                        manager.SaveConfig();
                        break;
                }
            }
        });
    }
    // The writers are joined before the reader is told to stop, so the reader overlaps every save.
    for (auto& w : writers)
        w.join();
    done = true;
    reader.join();
    EXPECT_EQ(badReads.load(), 0) << "of " << reads.load() << " reads";

    // A fresh manager loading the final file must match memory, so the last save written reflects
    // the last state.
    MultiSiteManager other;
    other.SetBaseDirectory(dir.Dir().c_str());
    other.LoadConfig();
    EXPECT_EQ(Summary(other), Summary(manager)) << "the last save holds the last state";
}

TEST_F(ManagerTest, StatusRecordsFollowTheInstances) {
    manager.LoadConfig();
    InstanceRecord record;
    record.id = 4;
    record.name = "Quatro";
    record.rpcPort = 50004;
    record.groupId = 2;
    // Group 2 does not exist, yet the site is added and its status record copies that group id.
    manager.AddOrvo(record);

    StatusTable statuses;
    manager.GetStatusTable(statuses);
    // A new site's status starts OFF with its name, port and group, and a nonzero update time.
    ASSERT_EQ(statuses.count(4), 1u);
    EXPECT_EQ(statuses[4].state, INSTANCE_STATE_OFF);
    EXPECT_STREQ(statuses[4].name.c_str(), "Quatro");
    EXPECT_EQ(statuses[4].rpcPort, 50004);
    EXPECT_EQ(statuses[4].groupId, 2);
    EXPECT_NE(statuses[4].lastUpdate, 0);

    // Only the low bit of each flag counts: running and linked gives ON, running only gives HALF,
    // and not running gives OFF. So 0x100 as running reads OFF, and 0x101 with 0x200 reads running
    // but not linked, which is HALF.
    struct Case {
        int running, linkUp;
        std::uint16_t state;
        const char* name;
    } cases[] = {
        {1, 1, INSTANCE_STATE_ON, "ON"},
        {1, 0, INSTANCE_STATE_HALF, "HALF"},
        {0, 1, INSTANCE_STATE_OFF, "OFF"},
        {0x100, 1, INSTANCE_STATE_OFF, "OFF"},
        {0x101, 0x200, INSTANCE_STATE_HALF, "HALF"},
    };
    for (const auto& c : cases) {
        manager.SetOrvoStatus(4, c.running, c.linkUp, -1234);
        manager.GetStatusTable(statuses);
        EXPECT_EQ(statuses[4].state, c.state) << c.running << "," << c.linkUp;
        EXPECT_STREQ(statuses[4].GetStateName(), c.name);
        EXPECT_EQ(statuses[4].processId, -1234);
        // IsOrvoRunning reports 1 for both ON and HALF.
        EXPECT_EQ(manager.IsOrvoRunning(4), c.state != INSTANCE_STATE_OFF ? 1 : 0);
    }
    // A state value with no known name reads as OFF.
    StatusRecord odd;
    odd.state = 7;
    EXPECT_STREQ(odd.GetStateName(), "OFF");

    // A status update for an id in neither table creates no record.
    manager.UpdateStatus(99, INSTANCE_STATE_ON, 1);
    manager.GetStatusTable(statuses);
    EXPECT_EQ(statuses.count(99), 0u) << "an id in neither table is ignored";
    EXPECT_EQ(manager.IsOrvoRunning(99), 0);

    // Status changes stay in memory; the file is not rewritten.
    const std::string before = ReadAll(ConfigPath());
    manager.SetOrvoStatus(4, 1, 1, 5);
    EXPECT_EQ(ReadAll(ConfigPath()), before) << "a state change is not saved";
}

TEST_F(ManagerTest, AddOrvoRefusesBadRecordsAndKeepsAnExistingId) {
    manager.LoadConfig();
    struct Case {
        std::uint16_t id;
        const char* name;
    } refused[] = {{0, "Zero"}, {3, ""},  {3, "a/b"}, {3, "a\\b"},     {3, "c:"},
                   {3, "q\"q"}, {3, "."}, {3, ".."},  {3, "tab\there"}};
    for (const auto& c : refused) {
        InstanceRecord record;
        record.id = c.id;
        record.name = c.name;
        manager.AddOrvo(record);
    }
    // Every refusal leaves memory unchanged, and no configuration file is written.
    EXPECT_EQ(Summary(manager), kDefaults);
    EXPECT_FALSE(std::filesystem::exists(ConfigPath())) << "nothing was saved";

    // Spaces, '=' and '-' are accepted in a name.
    InstanceRecord first;
    first.id = 3;
    first.name = "Tres-3 = x";
    first.rpcPort = 50003;
    manager.AddOrvo(first);
    // A second record with an existing id is ignored, and the first name and port remain.
    InstanceRecord second = first;
    second.name = "Outro";
    manager.AddOrvo(second);
    EXPECT_EQ(
        Summary(manager),
        "rpc=8181 http=8180 auto=0 pw=default groups=[0:Principal;] inst=[3:Tres-3 = x:50003:0;]");
    BString directory;
    // The directory is the base directory plus Orvo/I_<id>_<name>, and AddOrvo has already created
    // it.
    manager.GetOrvoDirectory(directory, 3, "Tres-3 = x");
    EXPECT_EQ(std::string(directory.c_str()), dir.Dir() + "Orvo/I_3_Tres-3 = x");
    EXPECT_TRUE(std::filesystem::is_directory(directory.c_str()));
}

// The start sequence's servers listen on a free port and without a web console instead of the
// default ports, which other programs on this machine may hold.
class ServerPortsOverride {
public:
    // Port 0 makes both servers take a free port for the object's lifetime.
    ServerPortsOverride() {
        RpcServer::OverridePort(0);
        WebServer::OverridePort(0);
    }
    // Restores the normal ports so later tests see the defaults.
    ~ServerPortsOverride() {
        RpcServer::OverridePort(RpcServer::kNoOverride);
        WebServer::OverridePort(WebServer::kNoOverride);
    }
};

// The manager's pauses at its start and stop, and its servers' stop polls, shortened as the
// program's ORVO_MANAGER_PAUSE_MS does: nothing here waits on them.
class ShortPauses {
public:
    static constexpr unsigned kPauseMs = 20;
    // Shortens the manager's pauses and both servers' stop polling to 20 ms.
    ShortPauses() {
        MultiSiteManager::SetPauses(kPauseMs);
        RpcServer::SetStopPollMs(kPauseMs);
        WebServer::SetStopPollMs(kPauseMs);
    }
    ~ShortPauses() {
        ConsoleLauncher::ResetPauses();
        RpcServer::SetStopPollMs(RpcServer::kStopPollMs);
        WebServer::SetStopPollMs(WebServer::kStopPollMs);
    }
};

TEST(ManagerFirstStart, CreatesTheDefaultSiteGroupAndFile) {
    TempDir dir;
    DebugCapture log;
    ServerPortsOverride ports;
    // The overrides are declared before the manager's block, so they stay in effect until the
    // manager is destroyed.
    ShortPauses pauses;
    {
        MultiSiteManager manager;
        // Constructing the manager registers it as the instance GetInstance returns; destroying it
        // clears that, as checked after the block.
        EXPECT_EQ(MultiSiteManager::GetInstance(), &manager);
        // Without the trailing '/', as a caller might pass it.
        EXPECT_TRUE(manager.Init(dir.Path().c_str()));
        EXPECT_FALSE(manager.IsStopping());
        EXPECT_TRUE(std::filesystem::is_directory(dir.Dir() + "Orvo"));
        // With no configuration file, Init creates the site Default0 with id 1, port 50001 and
        // group 0, and its directory.
        EXPECT_TRUE(std::filesystem::is_directory(dir.Dir() + "Orvo/I_1_Default0"));
        EXPECT_EQ(Summary(manager),
                  "rpc=8181 http=8180 auto=0 pw=default groups=[0:Principal;] "
                  "inst=[1:Default0:50001:0;]");
        StatusTable statuses;
        manager.GetStatusTable(statuses);
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[1].state, INSTANCE_STATE_OFF);
        // Stop sets the stopping flag, which is checked on the next line.
        manager.Stop();
        EXPECT_TRUE(manager.IsStopping());
    }
    EXPECT_EQ(MultiSiteManager::GetInstance(), nullptr);

    // The exact first-start file: each child element on a new line after its parent's tag, and
    // auto start written as FALSE.
    const std::string file = ReadAll(dir.Dir() + MultiSiteManager::kConfigFileName);
    EXPECT_EQ(file,
              "<?xml version=\"1.0\"?>\n<OrvoMultiSiteMaldren>"
              "\n<XmlRpcPort>8181</XmlRpcPort>"
              "\n<HttpServerPort>8180</HttpServerPort>"
              "\n<PasswordEncrypted>" +
                  kDefaultDigest +
                  "</PasswordEncrypted>"
                  "\n<AutoStartOrvo>FALSE</AutoStartOrvo>"
                  "\n<Grupos>\n<Grupo>\n<Id>0</Id>\n<Name>Principal</Name></Grupo></Grupos>"
                  "\n<OrvoInstances>\n<Orvo>\n<Identity>1</Identity>\n<Name>Default0</Name>"
                  "\n<XmlRpcPort>50001</XmlRpcPort>\n<GrupoId>0</GrupoId></Orvo>"
                  "</OrvoInstances></OrvoMultiSiteMaldren>");
    // The log lines that start with "Init:" must appear in exactly this order, with nothing else
    // between them.
    const std::vector<std::string> order = {
        "Init:CreateDirectory",  "Init:LoadConfig",    "Init:VerifyInitiatedOrvos",
        "Init:InitXmlRpcServer", "Init:InitWebServer", "Init:InitOrvo",
        "Init:Finalizado"};
    // rfind with position 0 keeps only the lines that begin with "Init:".
    std::vector<std::string> seen;
    for (const auto& line : log.Lines()) {
        if (line.rfind("Init:", 0) == 0) seen.push_back(line);
    }
    EXPECT_EQ(seen, order);
}

TEST(ManagerFirstStart, ASecondStartKeepsTheSitesOfTheFile) {
    TempDir dir;
    DebugCapture log;
    WriteAll(dir.Dir() + MultiSiteManager::kConfigFileName,
             Config("<OrvoInstances><Orvo><Identity>7</Identity><Name>Sete</Name>"
                    "<XmlRpcPort>50007</XmlRpcPort><GrupoId>0</GrupoId></Orvo></OrvoInstances>"));
    ServerPortsOverride ports;
    ShortPauses pauses;
    MultiSiteManager manager;
    // The file already holds site 7, so Init loads it and does not add Default0.
    EXPECT_TRUE(manager.Init(dir.Dir().c_str()));
    EXPECT_EQ(Summary(manager),
              "rpc=8181 http=8180 auto=0 pw=default groups=[0:Principal;] inst=[7:Sete:50007:0;]");
    StatusTable statuses;
    manager.GetStatusTable(statuses);
    ASSERT_EQ(statuses.count(7), 1u) << "every instance gets an OFF state at start";
    EXPECT_EQ(statuses[7].state, INSTANCE_STATE_OFF);
    EXPECT_FALSE(std::filesystem::exists(dir.Dir() + "Orvo/I_1_Default0"));
    manager.Stop();
}

// The login page's hold-off in whole seconds, rounded up; a hold just begun reads as its own
// length, though its end minus the time it began may come out a hair above it.
TEST(WebLoginTest, HeldOffFormSaysTheWholeSecondsLeft) {
    struct Case {
        double seconds;
        int said;
    };
    // Chosen so that floating-point subtraction gives a value slightly above 30, as the next line
    // confirms.
    const double begun = 123.456;
    ASSERT_GT((begun + 30.0) - begun, 30.0) << "the case this is about";
    // 29.2 rounds up to 30, 30.5 to 31 and 0.4 to 1; a hold of 0.0 is still shown as 1.
    for (const Case& c : {Case{(begun + 30.0) - begun, 30}, Case{29.2, 30}, Case{30.5, 31},
                          Case{0.4, 1}, Case{0.0, 1}}) {
        const std::string form = WebServer::HeldOffForm(c.seconds);
        EXPECT_NE(form.find("daqui a " + std::to_string(c.said) + " s."), std::string::npos)
            << c.seconds << ": " << form;
    }
}

}  // namespace
