#include "Util/LogLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RTOS/Erro.h"
#include "RTOS/StringX.h"
#include "Util/LogFlusher.h"
#include "support/DebugCapture.h"

namespace {

// A limiter whose clock and output the test holds.
struct Limited {
    double now = 1000.0;
    std::vector<std::string> lines;
    LogLimiter limiter{[this](LogLevel, const std::string& line) { lines.push_back(line); },
                       [this] { return now; }};
};

}  // namespace

TEST(LogLimiter, ARepeatedLineIsWrittenOnceThenCountedOncePerPeriod) {
    Limited l;
    EXPECT_TRUE(l.limiter.Write("refused 10.0.0.1", LogLevel::Info, "refused 10.0.0.1"));
    for (int i = 0; i < 999; ++i) {
        l.now += 0.01;
        EXPECT_FALSE(l.limiter.Write("refused 10.0.0.1", LogLevel::Info, "refused 10.0.0.1"));
    }
    EXPECT_EQ(l.lines, std::vector<std::string>{"refused 10.0.0.1"});
    EXPECT_EQ(l.limiter.Repeats("refused 10.0.0.1"), 999u);

    // The period is over: the count is said once, and the flood goes on being counted.
    l.now = 1000.0 + LogLimiter::kPeriodSeconds;
    l.limiter.Flush();
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[1], "refused 10.0.0.1 (repetida 999 vezes no último minuto)");
    l.now += 1.0;
    EXPECT_FALSE(l.limiter.Write("refused 10.0.0.1", LogLevel::Info, "refused 10.0.0.1"));
    l.now += LogLimiter::kPeriodSeconds;
    l.limiter.Flush();
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[2], "refused 10.0.0.1 (repetida 1 vez no último minuto)");

    // A whole period without it: the cause is forgotten and its next line is written again.
    l.now += LogLimiter::kPeriodSeconds;
    l.limiter.Flush();
    EXPECT_EQ(l.lines.size(), 3u);
    EXPECT_TRUE(l.limiter.Write("refused 10.0.0.1", LogLevel::Info, "refused 10.0.0.1"));
}

TEST(LogLimiter, CausesAreCountedApartAndALineOfAnyCauseWritesTheCountsDue) {
    Limited l;
    l.limiter.Write("a", LogLevel::Info, "line a");
    l.limiter.Write("b", LogLevel::Info, "line b");
    l.limiter.Write("a", LogLevel::Info, "line a");
    l.limiter.Write("a", LogLevel::Info, "line a");
    l.now += LogLimiter::kPeriodSeconds + 1;
    EXPECT_TRUE(l.limiter.Write("c", LogLevel::Info, "line c"));
    EXPECT_EQ(l.lines,
              (std::vector<std::string>{"line a", "line b",
                                        "line a (repetida 2 vezes no último minuto)", "line c"}));
}

TEST(LogLimiter, ACauseWritesItsBudgetThenCountsWhateverAddressItsLinesName) {
    Limited l;
    // A flood from many addresses is one cause: a budget of lines, then one count a period.
    for (int i = 0; i < 10000; ++i) {
        const std::string address =
            "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        l.limiter.Write("refused", LogLevel::Info, "refused " + address, address);
    }
    ASSERT_EQ(l.lines.size(), LogLimiter::kLinesPerCause);
    EXPECT_EQ(l.lines.front(), "refused 10.0.0.0");
    EXPECT_EQ(l.limiter.Repeats("refused"), 10000 - LogLimiter::kLinesPerCause);
    l.now += LogLimiter::kPeriodSeconds;
    l.limiter.Flush();
    ASSERT_EQ(l.lines.size(), LogLimiter::kLinesPerCause + 1);
    EXPECT_EQ(l.lines.back(), "refused: " + std::to_string(10000 - LogLimiter::kLinesPerCause) +
                                  " linhas a mais no último minuto, de mais de 1000 endereços");
}

// A count names only what it counted: the one text when every line counted was alike, otherwise
// the kind of line and how many addresses, never the address of the period's first line.
TEST(LogLimiter, ACountNamesOnlyWhatItCounted) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> lines;  // text, subject
        std::string count;
    };
    const std::string first = "associação de 10.0.0.1 recusada";
    std::vector<std::pair<std::string, std::string>> others;
    others.emplace_back(first, "10.0.0.1");
    for (int i = 0; i < 498; ++i) {
        const std::string address =
            "10.0." + std::to_string(1 + i / 200) + "." + std::to_string(i % 200);
        others.emplace_back("associação de " + address + " recusada", address);
    }
    std::vector<std::pair<std::string, std::string>> unnamed;
    for (int i = 0; i < 30; ++i)
        unnamed.emplace_back("quadro " + std::to_string(i) + " descartado", "");
    std::vector<std::pair<std::string, std::string>> oneAddress;
    for (int i = 0; i < 30; ++i)
        oneAddress.emplace_back("login de 10.9.9.9 recusado, espera " + std::to_string(i) + " s",
                                "10.9.9.9");
    const Case cases[] = {
        {"one line from 10.0.0.1, then 498 from others", others,
         "CSTA refused: 479 linhas a mais no último minuto, de 479 endereços"},
        {"every line alike",
         {{first, "10.0.0.1"}, {first, "10.0.0.1"}, {first, "10.0.0.1"}},
         first + " (repetida 2 vezes no último minuto)"},
        {"lines that name no address", unnamed, "CSTA refused: 10 linhas a mais no último minuto"},
        {"one address, lines that differ", oneAddress,
         "CSTA refused: 10 linhas a mais no último minuto, de 1 endereço"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Limited l;
        for (const auto& [text, subject] : c.lines)
            l.limiter.Write("CSTA refused", LogLevel::Notice, text, subject);
        const std::size_t written = l.lines.size();
        l.now += LogLimiter::kPeriodSeconds;
        l.limiter.Flush();
        ASSERT_EQ(l.lines.size(), written + 1);
        EXPECT_EQ(l.lines.back(), c.count);
    }
}

TEST(LogLimiter, AKnownPeersRefusalGetsOutAtOnceDuringAFloodOfItsKind) {
    Limited l;
    const std::string cause = "ProgTcpServer login refused";
    for (int i = 0; i < 1000; ++i) {
        const std::string address =
            "127.0." + std::to_string(1 + i % 300 / 200) + "." + std::to_string(i % 300 % 200);
        l.now += 0.01;
        l.limiter.Write(cause, LogLevel::Notice, "login recusado de " + address, address);
    }
    // A stranger's refusal of the same kind waits for the count; a known peer's is written now.
    EXPECT_FALSE(
        l.limiter.Write(cause, LogLevel::Notice, "login recusado de 10.1.1.1", "10.1.1.1"));
    EXPECT_TRUE(l.limiter.Write(KnownPeerCause(cause), LogLevel::Notice,
                                "login recusado de 127.0.0.1", "127.0.0.1"));
    EXPECT_EQ(l.lines.back(), "login recusado de 127.0.0.1");
    EXPECT_NE(KnownPeerCause(cause), cause);
}

TEST(LogLimiter, AFloodOfOneCauseHidesNoLineOfAnother) {
    Limited l;
    for (int i = 0; i < 300; ++i)
        l.limiter.Write("SNMP community", LogLevel::Notice,
                        "community from 10.1.1." + std::to_string(i));
    for (int i = 0; i < 300; ++i)
        l.limiter.Write("CSTA refusals", LogLevel::Notice,
                        "refusal from 10.2.2." + std::to_string(i));
    // A line of a third cause is written at once, however much the others wrote.
    EXPECT_TRUE(l.limiter.Write("ProgTcpServer login refused", LogLevel::Notice,
                                "login refused from 127.0.0.1"));
    EXPECT_EQ(l.lines.back(), "login refused from 127.0.0.1");
    EXPECT_EQ(l.lines.size(), 2 * LogLimiter::kLinesPerCause + 1);
}

TEST(LogLimiter, ALineWrittenAlwaysIsWrittenAtOnceAfterItsCausesCount) {
    Limited l;
    l.limiter.Write("open 7000", LogLevel::Warning, "open 7000 failed");
    l.limiter.Write("open 7000", LogLevel::Warning, "open 7000 failed");
    l.limiter.Write("open 7000", LogLevel::Warning, "open 7000 failed");
    l.limiter.WriteAlways("open 7000", LogLevel::Warning, "open 7000 failed");
    EXPECT_EQ(l.lines,
              (std::vector<std::string>{"open 7000 failed",
                                        "open 7000 failed (repetida 2 vezes no último minuto)",
                                        "open 7000 failed"}));
    // Its cause's next lines are counted from there.
    EXPECT_FALSE(l.limiter.Write("open 7000", LogLevel::Warning, "open 7000 failed"));
    EXPECT_EQ(l.limiter.Repeats("open 7000"), 1u);
}

TEST(LogLimiter, CausesBeyondTheTableGiveWayOldestFirstAndTheirCountsAreWritten) {
    Limited l;
    l.limiter.Write("oldest", LogLevel::Info, "oldest");
    l.limiter.Write("oldest", LogLevel::Info, "oldest");
    for (std::size_t i = 1; i < LogLimiter::kMaxCauses; ++i) {
        l.now += 0.001;
        l.limiter.Write("cause " + std::to_string(i), LogLevel::Info, "line");
    }
    const std::size_t before = l.lines.size();
    EXPECT_TRUE(l.limiter.Write("newcomer", LogLevel::Info, "newcomer"));
    EXPECT_EQ(l.lines.size(), before + 2);
    EXPECT_EQ(l.lines[before], "oldest (repetida 1 vez no último minuto)");
    EXPECT_EQ(l.lines.back(), "newcomer");
    EXPECT_EQ(l.limiter.Repeats("oldest"), 0u);
}

TEST(LogLimiter, ThreadsWritingTheSameCauseWriteItOnce) {
    Limited l;
    l.now = 5.0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&l] {
            for (int i = 0; i < 500; ++i)
                l.limiter.Write("same", LogLevel::Info, "same");
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.limiter.Repeats("same"), 1999u);
}

namespace {

std::atomic<double> g_clock{100.0};
double TestClock() {
    return g_clock.load();
}

}  // namespace

TEST(LogLimiter, CutStringsOfManyThreadsAreCountedLikeOtherRepeatedLines) {
    LogLimiter::SetSharedClock(&TestClock);
    SetErroSink(&LimitedErroLine);
    DebugCapture capture;
    constexpr int kThreads = 4;
    constexpr int kCuts = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            char called[8];
            for (int i = 0; i < kCuts; ++i)
                StringX::Copy(called, "123456789012345678901234567890", sizeof called);
        });
    }
    for (auto& t : threads)
        t.join();
    const std::vector<std::string> printed = capture.PrintedLines();
    const auto cuts = static_cast<std::size_t>(
        std::count_if(printed.begin(), printed.end(), [](const std::string& line) {
            return line.find("Truncamento de string") != std::string::npos;
        }));
    // One line for each thread's text at most; the rest counted.
    EXPECT_GE(cuts, 1u);
    EXPECT_LE(cuts, static_cast<std::size_t>(kThreads));
    EXPECT_EQ(LogLimiter::Shared().Repeats("Erro Truncamento de string, thread"),
              kThreads * kCuts - cuts);
    g_clock.store(g_clock.load() + LogLimiter::kPeriodSeconds);
    LogLimiter::Shared().Flush();
    // Each thread's text differs (it names the thread): the count names the kind of line.
    EXPECT_TRUE(capture.Contains("linhas a mais no último minuto"));
    SetErroSink(nullptr);
    LogLimiter::SetSharedClock(nullptr);
}

TEST(LogLimiter, ACauseMadeFromAFormatHoldsItsWordsAndNoConversion) {
    const struct {
        const char* format;
        const char* cause;
    } cases[] = {
        {"XmlRpcServerConnection::executeRequest: %s: %s",
         "XmlRpcServerConnection::executeRequest"},
        {"Truncamento de string, thread %u", "Truncamento de string, thread"},
        {"Erro ao enviar mensagem O:%d D:%d", "Erro ao enviar mensagem O"},
        {"XmlRpcServer::acceptConnection: too many connections (%d), refused.",
         "XmlRpcServer::acceptConnection: too many connections"},
        {"%s: quadro com %-5.2lu bytes (limite %u) %s", "quadro com bytes (limite )"},
        {"100%% cheio em %s", "100% cheio em"},
        {"Número máximo de Timers alocados.", "Número máximo de Timers alocados"},
        {"%s", ""},
    };
    for (const auto& c : cases) {
        const std::string cause = LogLimiter::CauseOfFormat(c.format);
        EXPECT_EQ(cause, c.cause) << c.format;
        EXPECT_EQ(cause.find('%' + std::string("s")), std::string::npos) << c.format;
    }
}

TEST(LogLimiter, TheRuntimesReportsAndTheTransportsErrorsAreCountedUnderWordsNotFormats) {
    LogLimiter::SetSharedClock(&TestClock);
    SetErroSink(&LimitedErroLine);
    DebugCapture capture;
    // A report passed whole is of the kind its text names; one made from a format, of the
    // format's words.
    for (int i = 0; i < 30; ++i) {
        Erro(4, "%s", "ToolFrame: campo al\xE9m do quadro");
        Erro(1, "Lock::Close com espera pendente %p thread %u", static_cast<void*>(&i), i);
    }
    EXPECT_EQ(LogLimiter::Shared().Repeats("Erro ToolFrame: campo al\xE9m do quadro"), 29u);
    EXPECT_EQ(LogLimiter::Shared().Repeats("Erro Lock::Close com espera pendente"),
              30u - LogLimiter::kLinesPerCause);
    g_clock.store(g_clock.load() + LogLimiter::kPeriodSeconds);
    LogLimiter::Shared().Flush();
    for (const std::string& line : capture.PrintedLines()) {
        EXPECT_EQ(line.find('%'), std::string::npos) << line;
    }
    EXPECT_TRUE(capture.Contains(
        "Erro Lock::Close com espera pendente: 10 linhas a mais no último minuto"));
    SetErroSink(nullptr);
    LogLimiter::SetSharedClock(nullptr);
}

// A program without a loop of its own gets its counts from a LogFlusher: none while nothing is
// counted, and each count once its minute is over, whatever else the log holds (nothing here).
TEST(LogFlusher, WritesEachCountWhenItsMinuteIsOverAndSleepsWhileNothingIsCounted) {
    std::mutex mutex;
    std::condition_variable written;
    std::vector<std::string> lines;
    std::atomic<double> now{1000.0};
    LogLimiter limiter(
        [&](LogLevel, const std::string& line) {
            std::lock_guard<std::mutex> guard(mutex);
            lines.push_back(line);
            written.notify_all();
        },
        [&] { return now.load(); });
    // The clock is the test's: the flusher looks at least every 20 ms of real time.
    LogFlusher flusher(limiter, 20);
    ASSERT_TRUE(flusher.Start());
    const auto waitLines = [&](std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return written.wait_for(lock, std::chrono::seconds(30),
                                [&] { return lines.size() >= count; });
    };
    const auto turnsAfter = [&](std::uint64_t turns) {
        for (int i = 0; i < 3000 && flusher.Turns() < turns; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return flusher.Turns();
    };

    // Nothing counted: the flusher sleeps (no turns however long it waits, which a few of the
    // test's own turns cannot prove but can catch).
    const std::uint64_t asleep = turnsAfter(1);
    limiter.Write("SetOrvoStatus unknown site", LogLevel::Notice, "nenhum site tem o id 99");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(flusher.Turns(), asleep) << "a line written is no count";

    // Counted at 1000.5 and 1030: the count is due at 1060, its minute's end, and not before.
    now = 1000.5;
    limiter.Write("SetOrvoStatus unknown site", LogLevel::Notice, "nenhum site tem o id 99");
    now = 1030.0;
    limiter.Write("SetOrvoStatus unknown site", LogLevel::Notice, "nenhum site tem o id 99");
    now = 1059.9;
    turnsAfter(flusher.Turns() + 3);
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(lines.size(), 1u);
    }
    now = 1060.0;
    ASSERT_TRUE(waitLines(2));
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(lines[1], "nenhum site tem o id 99 (repetida 2 vezes no último minuto)");
    }
    // Nothing counted in the new minute: asleep again (the turn that wrote the count may still
    // be ending).
    const std::uint64_t quiet = flusher.Turns();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(flusher.Turns(), quiet + 1);

    // A count pending at the stop is written by it.
    now = 1200.0;
    limiter.Write("b", LogLevel::Notice, "b");
    limiter.Write("b", LogLevel::Notice, "b");
    now = 1261.0;
    flusher.Stop();
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(lines.back(), "b (repetida 1 vez no último minuto)");
}
