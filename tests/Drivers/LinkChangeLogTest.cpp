// The exchange link's changes in the log, on a clock the tests move: a line each while they are
// few, counted a window at a time while the link flaps, and every change accounted for once.
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include "Drivers/Io/LinkChangeLog.h"

namespace {

struct Logged {
    double now = 1000.0;
    std::vector<std::string> lines;

    LinkChangeLog Make(double window = 0) {
        return LinkChangeLog([this](const std::string& line) { lines.push_back(line); },
                             [this] { return now; }, window);
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

const std::string kStopped = LinkChangeLog::kStoppedLine;
const std::string kRunning = LinkChangeLog::kRunningLine;

// How many stops and returns the lines account for: the lines of their own, and the counts of
// the counting lines (the line that opens the counting only says it starts).
struct Accounted {
    std::size_t stops = 0;
    std::size_t returns = 0;
};

Accounted Account(const std::vector<std::string>& lines) {
    static const std::regex stops(R"(^enlace reiniciado (\d+) vez(es)? .*; de volta (\d+) vez)");
    static const std::regex back(R"(^enlace de volta (\d+) vez(es)? nos .*sem reinícios)");
    Accounted a;
    for (const auto& line : lines) {
        std::smatch m;
        if (line == kStopped) {
            ++a.stops;
        } else if (line == kRunning) {
            ++a.returns;
        } else if (std::regex_search(line, m, stops)) {
            a.stops += std::stoul(m[1].str());
            a.returns += std::stoul(m[3].str());
        } else if (std::regex_search(line, m, back)) {
            a.returns += std::stoul(m[1].str());
        }
    }
    return a;
}

TEST(LinkChangeLog, ChangesAreLinesOfTheirOwnWhileTheLinkStopsSeldom) {
    Logged logged;
    LinkChangeLog log = logged.Make();
    for (int i = 0; i < 6; ++i) {
        log.Stopped();
        logged.now += 1;
        log.Running();
        logged.now += 4.5;  // two stops in any 10 s, never three
    }
    const std::vector<std::string> lines = logged.Take();
    ASSERT_EQ(lines.size(), 12u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], i % 2 == 0 ? kStopped : kRunning) << i;
    EXPECT_FALSE(log.Counting());
}

TEST(LinkChangeLog, AFlappingLinkIsSaidAtItsThirdStopThenCountedAWindowAtATime) {
    Logged logged;
    LinkChangeLog log = logged.Make();
    log.NoteCause("conexão TCP encerrada pela central");
    log.Stopped();
    logged.now += 0.5;
    log.Running();
    logged.now += 0.5;
    log.NoteCause("sem resposta da central");
    log.Stopped();
    logged.now += 0.5;
    log.Running();
    logged.now += 0.5;
    log.NoteCause("conexão TCP encerrada pela central");
    log.Stopped();
    EXPECT_EQ(logged.Take(),
              (std::vector<std::string>{
                  kStopped, kRunning, kStopped, kRunning, kStopped,
                  "enlace reiniciado 3 vezes nos últimos 10 s: conexão TCP encerrada pela central "
                  "(2), sem resposta da central (1); as próximas mudanças serão contadas"}));
    ASSERT_TRUE(log.Counting());
    // Twelve cuts in the next window, each back again, the last one still down at its end.
    for (int i = 0; i < 12; ++i) {
        logged.now += 0.4;
        log.Running();
        logged.now += 0.4;
        log.NoteCause("conexão TCP encerrada pela central");
        log.Stopped();
    }
    EXPECT_TRUE(logged.Take().empty()) << "counted, not written";
    logged.now += 0.4;
    log.Flush();
    EXPECT_TRUE(logged.Take().empty()) << "the window is not over";
    logged.now += 0.2;  // 10 s after the opening line
    log.Flush();
    EXPECT_EQ(logged.Take(), std::vector<std::string>{
                                 "enlace reiniciado 12 vezes nos últimos 10 s: conexão TCP "
                                 "encerrada pela central (12); de volta 12 vezes; agora parado"});
    EXPECT_TRUE(log.Counting()) << "a window of 12 stops keeps the counting";
    // A quiet window: its one return is counted and ends the counting; then lines again.
    logged.now += 1;
    log.Running();
    logged.now += 9;
    log.Flush();
    EXPECT_EQ(logged.Take(),
              std::vector<std::string>{
                  "enlace de volta 1 vez nos últimos 10 s, sem reinícios; agora rodando"});
    EXPECT_FALSE(log.Counting());
    log.Stopped();
    EXPECT_EQ(logged.Take(), std::vector<std::string>{kStopped});
}

TEST(LinkChangeLog, AStopWithoutACauseSaysSoAndAReturnForgetsAnEarlierCause) {
    Logged logged;
    LinkChangeLog log = logged.Make(2.0);
    log.NoteCause("reinício pedido pela central");
    log.Running();  // the cause was of a stop that never came to the log
    for (int i = 0; i < 3; ++i) {
        log.Stopped();
        log.Running();
    }
    const std::vector<std::string> lines = logged.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "enlace reiniciado 3 vezes nos últimos 2 s: causa não informada (3); as próximas "
              "mudanças serão contadas");
}

// Whatever the rhythm of the changes, each is written once: as its own line or in one count.
TEST(LinkChangeLog, EveryStopAndEveryReturnIsAccountedForOnce) {
    struct Case {
        double down;  // seconds from a return to the next stop
        double up;    // seconds from a stop to the return
        int cuts;
        const char* why;
    };
    const Case cases[] = {
        {0.1, 0.1, 200, "many windows of flapping"},
        {1.3, 0.4, 50, "1.3 s apart, a reset a frame too long brought"},
        {3.0, 0.4, 30, "at the edge: three stops some windows, two others"},
        {0.05, 5.0, 20, "long downs: counting starts and stops again"},
        {6.0, 0.1, 10, "seldom: lines only"},
    };
    for (const auto& c : cases) {
        Logged logged;
        LinkChangeLog log = logged.Make();
        log.Running();
        for (int i = 0; i < c.cuts; ++i) {
            logged.now += c.down;
            log.Flush();
            log.NoteCause("conexão TCP encerrada pela central");
            log.Stopped();
            logged.now += c.up;
            log.Flush();
            log.Running();
        }
        logged.now += 3;
        log.Finish();
        EXPECT_FALSE(log.Counting()) << c.why;
        const Accounted a = Account(logged.Take());
        EXPECT_EQ(a.stops, static_cast<std::size_t>(c.cuts)) << c.why;
        EXPECT_EQ(a.returns, static_cast<std::size_t>(c.cuts) + 1) << c.why;
    }
}

TEST(LinkChangeLog, TheEndWritesWhatTheWindowUnderWayCounted) {
    Logged logged;
    LinkChangeLog log = logged.Make();
    for (int i = 0; i < 5; ++i) {
        log.Stopped();
        logged.now += 0.5;
        log.Running();
        logged.now += 0.5;
    }
    logged.Take();
    logged.now += 1.2;
    log.Finish();
    EXPECT_EQ(logged.Take(),
              std::vector<std::string>{"enlace reiniciado 2 vezes nos últimos 4.2 s: causa não "
                                       "informada (2); de volta 3 vezes; agora rodando"});
    log.Finish();
    EXPECT_TRUE(logged.Take().empty());
}

}  // namespace
