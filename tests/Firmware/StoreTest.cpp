// The parameter store: what it writes into the site INI file and what it answers, by message,
// for each request.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Firmware/DataBank.h"
#include "Firmware/HD.h"
#include "Firmware/HDIndex.h"
#include "Firmware/MessageSink.h"
#include "Platform/IniFile.h"
#include "Util/SiteGlobals.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace {

// One captured message. The defaulted equality lets whole expected sequences be compared, and the
// operator<< below prints the code in hex when they differ.
struct Sent {
    std::uint16_t origin, destination, kind, code;
    std::vector<std::uint16_t> words;
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sent& s) {
    os << s.origin << ">" << s.destination << " kind " << s.kind << " code 0x" << std::hex << s.code
       << std::dec << " [";
    for (std::size_t i = 0; i < s.words.size(); ++i)
        os << (i ? "," : "") << s.words[i];
    return os << "]";
}

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<Sent> g_sent;

// Installed as the message sink, it records each message under the mutex, wakes Take, and reports
// 1 to the sender every time.
int Capture(std::uint16_t origin, std::uint16_t destination, std::uint16_t kind, std::uint16_t code,
            const std::uint16_t* data, std::uint16_t words) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_sent.push_back({origin, destination, kind, code, {data, data + words}});
    }
    g_cv.notify_all();
    return 1;
}

constexpr std::uint16_t kApp = 10100;
constexpr std::uint16_t kAsker = 10117;
constexpr std::uint16_t kStore = 102;

// A store over a temporary site directory, its messages captured.
class StoreTest : public ::testing::Test {
protected:
    // The captured list is cleared before the sink is installed and the store is built, so only
    // this test's messages count; the INI file lives in the temporary directory.
    void SetUp() override {
        SiteGlobals::Set(3, 0, dir_.Dir());
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_sent.clear();
        }
        MessageSink::Install(&Capture);
        bank_ = std::make_unique<DataBank>();
    }
    void TearDown() override {
        bank_.reset();
        MessageSink::Remove();
    }
    // Waits for `n` messages and takes them.
    std::vector<Sent> Take(std::size_t n) {
        std::unique_lock<std::mutex> lock(g_mutex);
        // Waits at most 10 s and then takes whatever came, even if fewer than n arrived; tests
        // that index into the result assert its size first.
        g_cv.wait_for(lock, std::chrono::seconds(10), [n] { return g_sent.size() >= n; });
        std::vector<Sent> out;
        out.swap(g_sent);
        return out;
    }
    std::string Value(std::uint16_t app, std::uint16_t key) {
        std::string out;
        platform::IniFile::Read(Ini(), HDIndex::Section(app), HDIndex::KeyName(key), "<none>", out,
                                1000);
        return out;
    }
    std::string Ini() const { return dir_.Dir() + "Orvo.ini"; }
    TempDir dir_;
    std::unique_ptr<DataBank> bank_;
};

TEST_F(StoreTest, WriteStoresTheValueNotifiesTheOwnerAndAnswers) {
    const std::uint16_t data[] = {0x0001, 0xABCD};
    ASSERT_EQ(DataBank::Write(kApp, 0x4000, data, 2, kAsker), 1);
    // Each message carries the status (1 here), the app, the key, the count and the words, then a
    // 0 word. Code 8 gives the owning application the new value, and code 0x8005 answers the
    // asker.
    const std::vector<Sent> expected = {
        {kStore, kApp, 3, 8, {1, kApp, 0x4000, 2, 0x0001, 0xABCD, 0}},
        {kStore, kAsker, 3, 0x8005, {1, kApp, 0x4000, 0, 0}},
    };
    EXPECT_EQ(Take(2), expected);
    // The value is stored as a four-digit hex count followed by four hex digits for each word.
    EXPECT_EQ(Value(kApp, 0x4000), "00020001ABCD");
}

TEST_F(StoreTest, ReadAnswersStoredWordsOrEmptyAndCreatesAMissingKey) {
    std::ofstream(Ini()) << "[Application10100]\r\nKey4000=0003000100020003\r\n"
                         << "Key4002=0000\r\n";
    DataBank::Read(kApp, 0x4000, kAsker);
    DataBank::Read(kApp, 0x4001, kAsker);
    DataBank::Read(kApp, 0x4002, kAsker);
    // A missing key and a stored zero count both answer status 3 with no words; the read of the
    // missing key also writes that key, empty.
    const std::vector<Sent> expected = {
        {kStore, kAsker, 3, 0x8004, {1, kApp, 0x4000, 3, 1, 2, 3, 0}},
        {kStore, kAsker, 3, 0x8004, {3, kApp, 0x4001, 0, 0}},
        {kStore, kAsker, 3, 0x8004, {3, kApp, 0x4002, 0, 0}},
    };
    EXPECT_EQ(Take(3), expected);
    EXPECT_EQ(Value(kApp, 0x4001), "");  // now present, empty
}

TEST_F(StoreTest, ClearStoresAnEmptyBlockAndAReadThenFindsNothing) {
    const std::uint16_t data[] = {5};
    // Reply address 0xFFFF gets no answer, so this write produces only the owner's code-8 message.
    DataBank::Write(kApp, 0x4003, data, 1, 0xFFFF);
    DataBank::Clear(kApp, 0x4003, kAsker);
    DataBank::Read(kApp, 0x4003, kAsker);
    // Clearing sends the owner code 7 and the asker 0x8003, both with status 3 and no words, and
    // it stores a zero count.
    const std::vector<Sent> expected = {
        {kStore, kApp, 3, 8, {1, kApp, 0x4003, 1, 5, 0}},
        {kStore, kApp, 3, 7, {3, kApp, 0x4003, 0, 0}},
        {kStore, kAsker, 3, 0x8003, {3, kApp, 0x4003, 0, 0}},
        {kStore, kAsker, 3, 0x8004, {3, kApp, 0x4003, 0, 0}},
    };
    EXPECT_EQ(Take(4), expected);
    EXPECT_EQ(Value(kApp, 0x4003), "0000");
}

TEST_F(StoreTest, AtItsStartTheStoreRemovesWhatAnInterruptedSaveLeftAndNothingElse) {
    // The first store is destroyed so that the next one starts only after the leftover files are
    // in place.
    bank_.reset();
    // Only names made of .Orvo.ini.tmp- and six letters or digits count as leftovers; a
    // four-character suffix and other copies of the file are kept.
    const std::vector<std::string> leftovers = {".Orvo.ini.tmp-a1B2c3", ".Orvo.ini.tmp-000000"};
    const std::vector<std::string> kept = {"Orvo.ini.backup", "Orvo.ini.old123", "Orvo.ini.a1B2c3",
                                           ".Orvo.ini.tmp-a1B2"};
    for (const auto& name : leftovers)
        std::ofstream(dir_.Dir() + name) << "[Application10100]\n";
    for (const auto& name : kept)
        std::ofstream(dir_.Dir() + name) << "copy";
    {
        DebugCapture log;
        bank_ = std::make_unique<DataBank>();
        EXPECT_TRUE(log.Contains("2 arquivo(s) temporário(s)"));
    }
    for (const auto& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(dir_.Dir() + name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir_.Dir() + name)) << name;

    // The store's own saves leave nothing beside the file.
    const std::uint16_t data[] = {7};
    ASSERT_EQ(DataBank::Write(kApp, 0x4000, data, 1, kAsker), 1);
    // Waiting for the owner's and the asker's messages ensures the save is done before the
    // directory is counted.
    Take(2);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.Dir()))
        ++files;
    // The count is the kept files plus Orvo.ini itself, so the save left no temporary file beside
    // it.
    EXPECT_EQ(files, kept.size() + 1);
}

TEST_F(StoreTest, DamagedValuesReadAsNothingStoredWithALogLine) {
    std::ofstream(Ini()) << "[Application10100]\n"
                         << "Key4000=zz01\n"            // count not hex
                         << "Key4001=0003AAAABBBB\n"    // shorter than its count
                         << "Key4002=0002AAAAxxxx\n"    // a group not hex
                         << "Key4003=00\n"              // count cut
                         << "Key4004=0001beefEXTRA\n";  // lower case, extra ignored
    DebugCapture log;
    for (std::uint16_t k = 0x4000; k <= 0x4004; ++k)
        DataBank::Read(kApp, k, kAsker);
    // Each of the four damaged values answers status 3. The lower-case value parses, and the text
    // after its one counted word is ignored.
    const std::vector<Sent> got = Take(5);
    ASSERT_EQ(got.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(got[i].words[0], 3) << got[i];
    EXPECT_EQ(got[4].words, (std::vector<std::uint16_t>{1, kApp, 0x4004, 1, 0xBEEF, 0}));
    EXPECT_TRUE(log.Contains("HD: valor inválido App 10100 Key4001"));
}

TEST_F(StoreTest, KeyRangesDecideWhereARequestGoes) {
    // Keys 0xC000 and up are refused with 0 and send no message. Keys 0x0005, 0x8001 and 0x3FFF go
    // from the application to 10007 with codes 4, 3 and 5 (the store's answer codes less 0x8000),
    // and the INI file gets no entry.
    EXPECT_EQ(DataBank::Read(kApp, 0xC001, kAsker), 0);
    EXPECT_EQ(DataBank::Clear(kApp, 0xFFFF, kAsker), 0);
    EXPECT_EQ(DataBank::Write(kApp, 0xC000, nullptr, 0, kAsker), 0);
    const std::uint16_t data[] = {9, 8};
    EXPECT_EQ(DataBank::Read(kApp, 0x0005, kAsker), 1);
    EXPECT_EQ(DataBank::Clear(kApp, 0x8001, kAsker), 1);
    EXPECT_EQ(DataBank::Write(kApp, 0x3FFF, data, 2, kAsker), 1);
    const std::vector<Sent> expected = {
        {kApp, 10007, 3, 4, {kApp, 0x0005, 0, 0, 0}},
        {kApp, 10007, 3, 3, {kApp, 0x8001, 0, 0, 0}},
        {kApp, 10007, 3, 5, {kApp, 0x3FFF, 2, 0, 9, 8, 0}},
    };
    EXPECT_EQ(Take(3), expected);
    EXPECT_EQ(Value(kApp, 0x0005), "<none>");
}

TEST_F(StoreTest, FailedWriteAnswersErrorAndSendsNoSet) {
    // Pointing the site at a directory that does not exist makes the save fail.
    SiteGlobals::Set(3, 0, dir_.Dir() + "gone/");
    DebugCapture log;
    const std::uint16_t data[] = {1};
    DataBank::Write(kApp, 0x4000, data, 1, kAsker);
    DataBank::Clear(kApp, 0x4001, kAsker);
    // A failed write answers status 2 and sends the owner nothing. A failed clear still sends code
    // 7, with status 2.
    const std::vector<Sent> expected = {
        {kStore, kAsker, 3, 0x8005, {2, kApp, 0x4000, 0, 0}},
        {kStore, kApp, 3, 7, {2, kApp, 0x4001, 0, 0}},
        {kStore, kAsker, 3, 0x8003, {2, kApp, 0x4001, 0, 0}},
    };
    EXPECT_EQ(Take(3), expected);
    EXPECT_TRUE(log.Contains("HD: falha ao gravar"));
}

TEST_F(StoreTest, RequestsAreAnsweredInTheOrderQueuedAndNoReplyMeansNoAnswer) {
    for (std::uint16_t i = 0; i < 20; ++i)
        DataBank::Write(kApp, 0x4000, &i, 1, 0xFFFF);
    DataBank::Read(kApp, 0x4000, 0xFFFF);
    DataBank::Read(kApp, 0x4000, kAsker);
    const std::vector<Sent> got = Take(21);
    ASSERT_EQ(got.size(), 21u);
    for (std::uint16_t i = 0; i < 20; ++i)
        EXPECT_EQ(got[i].words[4], i);
    // The read with reply 0xFFFF adds no message. The last read finds 19, the value of the last
    // write queued.
    EXPECT_EQ(got[20].words, (std::vector<std::uint16_t>{1, kApp, 0x4000, 1, 19, 0}));
}

TEST(StoreWithoutTask, OperationsAnswerZero) {
    // No DataBank exists in this test, so requests return 0.
    EXPECT_FALSE(HD::Exists());
    EXPECT_EQ(DataBank::Read(kApp, 0x4000, kAsker), 0);
    EXPECT_EQ(HD::Write(kApp, 0x4000, nullptr, 0, kAsker), 0);
}

TEST(HDIndexValue, FormatsTheCountAndEveryWordInUpperCaseHex) {
    // The count 4 comes first, then 300, 10004, 405 and 10204 as 012C, 2714, 0195 and 27DC; an
    // empty block is only the count 0000.
    EXPECT_EQ(HDIndex::FormatValue({300, 10004, 405, 10204}), "0004012C2714019527DC");
    EXPECT_EQ(HDIndex::FormatValue({}), "0000");
    std::vector<std::uint16_t> words;
    ASSERT_TRUE(HDIndex::ParseValue("0004012C2714019527DC", words));
    EXPECT_EQ(words, (std::vector<std::uint16_t>{300, 10004, 405, 10204}));
    EXPECT_EQ(HDIndex::Section(10001), "Application10001");
    EXPECT_EQ(HDIndex::KeyName(0x400B), "Key400B");
}

}  // namespace
