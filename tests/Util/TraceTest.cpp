/*
 * Tests a trace writer that queues entries to a background task named "Trace", which writes them
 * into hourly files under the site directory as Log/<kind>/<group>/<kind>_<group>_<DDHH>.log. A
 * file starts with a header, either text with CRLF or a 16-bit tag written low byte first. Each
 * line is '#', the time with milliseconds, a mark, and hex bytes or text. A fake wall clock moves
 * the tests between hours and days, and WaitIdle lets the queue drain before files are read.
 */
#include "Util/Trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "Platform/FileSystem.h"
#include "RTOS/Clock.h"
#include "RTOS/KernelState.h"
#include "Util/SiteGlobals.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"
#include "support/ThreadActivity.h"

namespace {

using std::chrono::system_clock;

// A wall clock the test moves by hand, in UTC.
class FakeClock {
public:
    // The trace task reads this clock from its own thread while the test sets it, hence the mutex.
    // The destructor puts the real clock back.
    FakeClock() {
        Clock::SetWallClockForTest([this] {
            std::lock_guard<std::mutex> guard(mutex_);
            return now_;
        });
    }
    ~FakeClock() { Clock::SetWallClockForTest(nullptr); }

    // Today's real date (so files written now count as written this month), at hh:mm:ss.ms.
    void SetToday(int day, int hour, int minute, int second, int ms) {
        // Keeps the real UTC year and month and replaces only the day and time. timegm reads the
        // fields as UTC, matching the TZ set in SetUp.
        std::time_t real = std::time(nullptr);
        std::tm t{};
        gmtime_r(&real, &t);
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        const std::time_t when = timegm(&t);
        std::lock_guard<std::mutex> guard(mutex_);
        now_ = system_clock::from_time_t(when) + std::chrono::milliseconds(ms);
    }

private:
    std::mutex mutex_;
    system_clock::time_point now_;
};

// Gives the whole file as bytes, or an empty string when the file cannot be opened.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Local time is made UTC so file names and line times agree with the fake clock.
        setenv("TZ", "UTC", 1);
        tzset();
        SiteGlobals::Set(3, 59000, dir_.Dir());
        KernelState::SetRunning(true);
    }
    void TearDown() override { KernelState::SetRunning(false); }

    // For example, ("Csta", "grupo", 12, 10) gives <dir>Log/Csta/grupo/Csta_grupo_1210.log.
    std::string HourFile(const char* kind, const char* group, int day, int hour) {
        char name[64];
        std::snprintf(name, sizeof(name), "%s_%s_%02d%02d.log", kind, group, day, hour);
        return dir_.Dir() + "Log/" + kind + "/" + group + "/" + name;
    }

    TempDir dir_;
    FakeClock clock_;
    DebugCapture capture_;
};

TEST_F(TraceTest, WritesTheLineLayoutWithHeaderOnce) {
    clock_.SetToday(12, 10, 2, 3, 4);
    {
        Trace t("cabecalho", "grupo", "Csta");
        // A whole-line dump writes the time prefix and mark, each byte as two hex digits followed
        // by a space, then CRLF. Printf lines carry '#' as their mark.
        t.Dump('O', reinterpret_cast<const std::uint8_t*>("\x7e\x01"), 2, Trace::kWholeLine);
        t.Printf("texto %d", 5);
        ASSERT_TRUE(t.WaitIdle(10000));
    }
    EXPECT_EQ(ReadFile(HourFile("Csta", "grupo", 12, 10)),
              "cabecalho\r\n"
              "#10:02:03.004 O 7E 01 \r\n"
              "#10:02:03.004 # texto 5\r\n");
}

TEST_F(TraceTest, PartialFormatsWriteOnlyTheirPieces) {
    clock_.SetToday(12, 9, 0, 0, 0);
    {
        Trace t("h", "g", "K");
        const std::uint8_t b[] = {0xAB};
        // Prefix-only starts the line, content-only adds bytes, and content-and-end adds bytes and
        // ends it, so the three calls make one line "I AB AB ". The word 0x0201 is written low
        // byte first, as 01 02.
        t.Dump('I', nullptr, 0, Trace::kPrefixOnly);
        t.Dump('I', b, 1, Trace::kContentOnly);
        t.Dump('I', b, 1, Trace::kContentAndEnd);
        const std::uint16_t w[] = {0x0201};
        t.DumpWords('<', w, 1, Trace::kWholeLine);
        ASSERT_TRUE(t.WaitIdle(10000));
    }
    EXPECT_EQ(ReadFile(HourFile("K", "g", 12, 9)),
              "h\r\n#09:00:00.000 I AB AB \r\n#09:00:00.000 < 01 02 \r\n");
}

TEST_F(TraceTest, SwitchesFileAtTheHourAndOnTheNextDay) {
    // Moving from 14:59:59 to 15:00:00 starts a new file, and the same hour on the next day gets a
    // name of its own.
    clock_.SetToday(10, 14, 59, 59, 0);
    Trace t("h", "g", "Pabx");
    const std::uint8_t b[] = {1};
    t.Dump('I', b, 1);
    ASSERT_TRUE(t.WaitIdle(10000));
    clock_.SetToday(10, 15, 0, 0, 0);
    t.Dump('I', b, 1);
    ASSERT_TRUE(t.WaitIdle(10000));
    // Idle until the next day at the same hour: a new file named for that day.
    clock_.SetToday(11, 15, 0, 0, 0);
    t.Dump('O', b, 1);
    ASSERT_TRUE(t.WaitIdle(10000));

    EXPECT_EQ(ReadFile(HourFile("Pabx", "g", 10, 14)), "h\r\n#14:59:59.000 I 01 \r\n");
    EXPECT_EQ(ReadFile(HourFile("Pabx", "g", 10, 15)), "h\r\n#15:00:00.000 I 01 \r\n");
    EXPECT_EQ(ReadFile(HourFile("Pabx", "g", 11, 15)), "h\r\n#15:00:00.000 O 01 \r\n");
}

TEST_F(TraceTest, ContinuesThisMonthsFileAndReplacesAnOlderOne) {
    clock_.SetToday(12, 8, 0, 0, 0);
    const std::uint8_t b[] = {2};
    {
        Trace t("h", "g", "K");
        t.Dump('I', b, 1);
        ASSERT_TRUE(t.WaitIdle(10000));
    }
    {
        // The file was written this month, so it is continued: the new line is appended with no
        // second header.
        Trace again("h", "g", "K");  // a restart within the hour
        again.Dump('O', b, 1);
        ASSERT_TRUE(again.WaitIdle(10000));
    }
    const std::string path = HourFile("K", "g", 12, 8);
    EXPECT_EQ(ReadFile(path), "h\r\n#08:00:00.000 I 02 \r\n#08:00:00.000 O 02 \r\n");

    // The same name written 40 days ago belongs to another month: it is replaced.
    utimbuf old{};
    // Forty days back is always an earlier month, so the next trace starts the file over with its
    // header.
    old.actime = old.modtime = std::time(nullptr) - 40 * 24 * 3600;
    ASSERT_EQ(utime(path.c_str(), &old), 0);
    {
        Trace later("h", "g", "K");
        later.Dump('I', b, 1);
        ASSERT_TRUE(later.WaitIdle(10000));
    }
    EXPECT_EQ(ReadFile(path), "h\r\n#08:00:00.000 I 02 \r\n");
}

TEST_F(TraceTest, BinaryTraceStartsWithItsTagAndNothingIsWrittenWhileTheKernelIsStopped) {
    clock_.SetToday(12, 7, 0, 0, 0);
    // With the kernel stopped, the tag 0x1234 still appears as bytes 34 12, but the dump line does
    // not.
    KernelState::SetRunning(false);
    {
        Trace t(static_cast<std::uint16_t>(0x1234), "g", "Bin");
        const std::uint8_t b[] = {3};
        t.Dump('I', b, 1);
        ASSERT_TRUE(t.WaitIdle(10000));
    }
    EXPECT_EQ(ReadFile(HourFile("Bin", "g", 12, 7)), std::string("\x34\x12", 2));
}

TEST_F(TraceTest, GroupsFromOutsideStayInsideTheLogDirectory) {
    clock_.SetToday(12, 6, 0, 0, 0);
    // Each '/' becomes '_', while ".." becomes "__" and an empty group becomes "_", so every
    // directory stays under Log. Log itself is made with mode 0700.
    Trace a("h", "../../etc", "Tool");
    Trace b("h", "..", "Tool");
    Trace c("h", "", "Tool");
    EXPECT_EQ(a.Directory(), dir_.Dir() + "Log/Tool/.._.._etc");
    EXPECT_EQ(b.Directory(), dir_.Dir() + "Log/Tool/__");
    EXPECT_EQ(c.Directory(), dir_.Dir() + "Log/Tool/_");
    struct stat st {};
    ASSERT_EQ(stat((dir_.Dir() + "Log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TraceTest, LongTextsAreCutAndSamplesCopyTheHourFile) {
    clock_.SetToday(12, 5, 0, 0, 0);
    Trace t("h", "g", "K");
    // The 2000-character text is cut to kMaxPrintf characters. SaveSample then copies the hour
    // file to Amostra.log in the trace directory and returns that path.
    t.Printf("%s", std::string(2000, 'x').c_str());
    ASSERT_TRUE(t.WaitIdle(10000));
    std::string sample;
    ASSERT_TRUE(t.SaveSample(sample));
    EXPECT_EQ(sample, t.Directory() + "/Amostra.log");
    const std::string text = ReadFile(sample);
    EXPECT_EQ(text, ReadFile(HourFile("K", "g", 12, 5)));
    EXPECT_NE(text.find(std::string(Trace::kMaxPrintf, 'x') + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(Trace::kMaxPrintf + 1, 'x')), std::string::npos);
}

// Waits until every thread of that name blocks with no time-out: nothing but another thread
// wakes it.
bool AsleepUntilWoken(const char* name) {
    // Polls every millisecond for up to 10 s and answers false if the threads never settle.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!thread_activity::AllAsleep(name) || !thread_activity::AllBlockedWithoutTimeOut(name)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// An idle trace task sleeps until an entry comes: it waits with no time-out (so no time slice
// wakes it), and the next entry wakes it and is written.
TEST_F(TraceTest, AnIdleTraceSleepsUntilAnEntryComes) {
    clock_.SetToday(12, 8, 0, 0, 0);
    Trace t("h", "quieto", "K");
    t.Printf("primeira");
    ASSERT_TRUE(t.WaitIdle(10000));
    ASSERT_TRUE(AsleepUntilWoken("Trace"));
    // The second entry must wake the task, which raises its voluntary switches, and the task must
    // then block again with no time-out.
    const std::uint64_t before = thread_activity::VoluntarySwitches("Trace");
    t.Printf("segunda");
    ASSERT_TRUE(t.WaitIdle(10000));
    ASSERT_TRUE(AsleepUntilWoken("Trace"));
    EXPECT_GT(thread_activity::VoluntarySwitches("Trace"), before);
    EXPECT_NE(ReadFile(HourFile("K", "quieto", 12, 8)).find("# segunda"), std::string::npos);
}

}  // namespace
