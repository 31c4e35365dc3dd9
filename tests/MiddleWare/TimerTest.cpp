// The timer service driven by hand: expiries, alignment by mode, period 0, ids.

#include <gtest/gtest.h>

#include <vector>

#include "MiddleWare/Objeto.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Timer.h"
#include "MiddleWare/Vocabulario.h"
#include "MiddleWareWorld.h"
#include "support/DebugCapture.h"

namespace {

// Owner id of every timer the fixture adds, and the id SetUp sets the mailbox to accept; Ticker
// below uses the same number as its own object id.
constexpr std::uint16_t kOwner = 10100;

// A timer service whose thread is not started: the test gives the ticks. The owner's expiries are
// read from a mailbox of its own.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A mailbox is made per test and destroyed in TearDown, so expiries one test leaves unread
        // never reach the next.
        box_ = Mensagens::CreateMailbox("owner", 0);
        Mensagens::SetAcceptance(*box_, 0, {kOwner}, {});
    }
    void TearDown() override { Mensagens::DestroyMailbox(box_); }

    // The expiries queued for the owner: {code, timerId[, value]} each.
    std::vector<std::vector<std::uint16_t>> Expiries() {
        std::vector<std::vector<std::uint16_t>> out;
        // Drains everything pending, so each call sees only the expiries queued since the previous
        // call; a failing Receive ends the loop instead of spinning on a count that does not drop.
        while (box_->Pending() > 0) {
            const Mensagem* r = nullptr;
            if (Mensagens::Receive(*box_, r) < 0) break;
            // EXPECT rather than ASSERT, so a message from elsewhere fails the test but is still
            // recorded.
            EXPECT_EQ(r->origin, ObjectId::APP_TIMER);
            EXPECT_EQ(r->kind, MSG_TIMER);
            std::vector<std::uint16_t> e = {r->code};
            // After the code come the message's words: the timer id, then the value for code 2, as
            // TimerWithAValueSendsCodeTwo shows.
            for (std::uint16_t i = 0; i < r->words; ++i)
                e.push_back(r->Word(i));
            out.push_back(e);
        }
        return out;
    }
    // Only hour, minute and second are set and the date fields stay zero; the wall time matters
    // only to the aligning modes, and every other test passes mode 0 with midnight.
    static std::tm Local(int hour, int min, int sec) {
        std::tm t{};
        t.tm_hour = hour;
        t.tm_min = min;
        t.tm_sec = sec;
        return t;
    }

    MiddleWareWorld world_;
    Timer timer_;
    std::shared_ptr<Mailbox> box_;
};

using Expiry = std::vector<std::uint16_t>;

TEST_F(TimerTest, PeriodicTimerFiresAtOrAfterItsDueTickAndCatchesUpOnePeriodPerTick) {
    // Period 1000 ms added at tick 5000 with mode 0, so the first expiry is due at tick 6000 and
    // the next at 7000.
    const std::uint16_t id = timer_.Add(kOwner, Timer::kNoValue, 1000, 0, 5000, Local(0, 0, 0));
    timer_.RunTick(5999);
    EXPECT_TRUE(Expiries().empty());
    timer_.RunTick(6000);
    EXPECT_EQ(Expiries(), (std::vector<Expiry>{{1, id}}));
    timer_.RunTick(6100);
    EXPECT_TRUE(Expiries().empty());
    // Three periods missed: one expiry per tick until it is back on time.
    timer_.RunTick(9500);
    // Trace: 9500 sends the 7000 expiry and moves the due tick to 8000, 9600 sends that one (due
    // 9000), 9700 sends the last (due 10000), and 9800 is early, so three in all.
    timer_.RunTick(9600);
    timer_.RunTick(9700);
    timer_.RunTick(9800);
    EXPECT_EQ(Expiries(), (std::vector<Expiry>{{1, id}, {1, id}, {1, id}}));
}

TEST_F(TimerTest, SleepsUntilTheEarliestDueTimerAndWithoutTimersUntilOneStarts) {
    EXPECT_EQ(timer_.NextWaitMs(1000), Task::kForever) << "no timer at all";
    // Period 0 keeps the timer and its id but never sets a wait.
    const std::uint16_t inactive = timer_.Add(kOwner, Timer::kNoValue, 0, 0, 1000, Local(0, 0, 0));
    EXPECT_EQ(timer_.NextWaitMs(1000), Task::kForever) << "only an inactive timer";
    timer_.Add(kOwner, Timer::kNoValue, 5000, 0, 1000, Local(0, 0, 0));
    // Added at tick 1000, these two are due at 6000 and 1700.
    timer_.Add(kOwner, Timer::kNoValue, 700, 0, 1000, Local(0, 0, 0));
    struct Case {
        std::uint32_t now;
        int wait;
        const char* reason;
    };
    const Case cases[] = {
        {1000, 700, "the earliest of two timers"},
        {1699, 1, "one millisecond before it is due"},
        {1700, static_cast<int>(Timer::kTickMs), "due and not yet run: one tick"},
        {2000, static_cast<int>(Timer::kTickMs), "behind: catches up one period per tick"},
    };
    // Once a timer is due or overdue the answer is one tick, kTickMs, rather than zero or a
    // negative number, so the next RunTick delivers it.
    for (const Case& c : cases)
        EXPECT_EQ(timer_.NextWaitMs(c.now), c.wait) << c.reason;
    // Sends the 1700 expiry, left unread, and moves the short timer to 2400, 700 ms ahead.
    timer_.RunTick(1700);
    EXPECT_EQ(timer_.NextWaitMs(1700), 700) << "the next period of the short timer";
    // Restart with period 100 at tick 1700 makes the idle timer due at 1800, earlier than 2400.
    EXPECT_EQ(timer_.Restart(inactive, 100, 1700), 1);
    EXPECT_EQ(timer_.NextWaitMs(1700), 100) << "a restarted timer counts from its restart";
    const std::uint32_t nearWrap = 0xFFFFFFF0u;
    // A timer of its own, so the fixture's timers do not set this wait.
    Timer wrapped;
    // 0xFFFFFFF0 plus 0x20 wraps to 0x10; the wait still comes out as 0x20, the unsigned 32-bit
    // difference of due and now.
    wrapped.Add(kOwner, Timer::kNoValue, 0x20, 0, nearWrap, Local(0, 0, 0));
    EXPECT_EQ(wrapped.NextWaitMs(nearWrap), 0x20) << "a due time past the wrap of the tick";
}

TEST_F(TimerTest, TimerWithAValueSendsCodeTwo) {
    // Period 300 from tick 0, so due at 300; a value other than kNoValue makes the expiry code 2
    // with the value as a third word.
    const std::uint16_t id = timer_.Add(kOwner, 42, 300, 0, 0, Local(0, 0, 0));
    timer_.RunTick(300);
    EXPECT_EQ(Expiries(), (std::vector<Expiry>{{2, id, 42}}));
}

TEST_F(TimerTest, PeriodZeroIsInactiveAndRestartSetsANewPeriodFromNow) {
    const std::uint16_t idle = timer_.Add(kOwner, Timer::kNoValue, 0, 0, 0, Local(0, 0, 0));
    const std::uint16_t id = timer_.Add(kOwner, Timer::kNoValue, 500, 0, 0, Local(0, 0, 0));
    // Tick 100000 is far past the first due tick at 500, yet one tick sends one expiry; the
    // period-0 timer sends none.
    timer_.RunTick(100000);
    EXPECT_EQ(Expiries(), (std::vector<Expiry>{{1, id}}));
    // A restart to period 0 stops the timer from firing; the call answers 1 because the id exists.
    EXPECT_EQ(timer_.Restart(id, 0, 100000), 1);
    timer_.RunTick(200000);
    EXPECT_TRUE(Expiries().empty());
    // Counted from the restart tick: due at 200200, so 200199 is one millisecond early.
    EXPECT_EQ(timer_.Restart(idle, 200, 200000), 1);
    timer_.RunTick(200199);
    EXPECT_TRUE(Expiries().empty());
    timer_.RunTick(200200);
    EXPECT_EQ(Expiries(), (std::vector<Expiry>{{1, idle}}));
    // A fresh timer has handed out only ids 1 and 2 here, so 0x1234 is unknown and Restart answers
    // 0.
    EXPECT_EQ(timer_.Restart(0x1234, 200, 0), 0);
}

TEST_F(TimerTest, DueTickSurvivesTheWrapOfTheTickCounter) {
    const std::uint32_t now = 0xFFFFFF00u;
    // 0xFFFFFF00 plus 1000 overflows 32 bits to 0x2E8; the same unsigned wrap in now + 999 and now
    // + 1000 gives the ticks checked below.
    const std::uint16_t id = timer_.Add(kOwner, Timer::kNoValue, 1000, 0, now, Local(0, 0, 0));
    timer_.RunTick(now + 999);
    EXPECT_TRUE(Expiries().empty());
    timer_.RunTick(now + 1000);
    EXPECT_EQ(Expiries(), (std::vector<Expiry>{{1, id}}));
}

TEST_F(TimerTest, OneShotIsATimerItsOwnerStopsAtTheFirstExpiry) {
    const std::uint16_t id = timer_.Add(kOwner, Timer::kNoValue, 100, 0, 0, Local(0, 0, 0));
    timer_.RunTick(100);
    EXPECT_EQ(Expiries(), (std::vector<Expiry>{{1, id}}));
    EXPECT_EQ(timer_.Remove(id), 1);
    timer_.RunTick(200);
    EXPECT_TRUE(Expiries().empty());
    // Once removed the id is unknown, so a second Remove and a Remove of kNoTimer both answer 0.
    EXPECT_EQ(timer_.Remove(id), 0);
    EXPECT_EQ(timer_.Remove(Timer::kNoTimer), 0);
}

TEST_F(TimerTest, FirstExpiryIsAlignedByMode) {
    // At tick 123456 (456 ms into the tick's second) and local time 05:10:30.
    const std::uint32_t now = 123456;
    struct Case {
        const char* reason;
        std::uint16_t mode;
        std::uint32_t periodMs;
        std::uint32_t due;
    };
    // Worked numbers: the tick's whole second is 123000; 05:10:30 is 30 s before the next minute,
    // giving 153000; 49 min 30 s before 06:00, giving 123000 + 2970000 = 3093000; and 18 h 49 min
    // 30 s before midnight, giving 123000 + 67770000 = 67893000.
    const std::vector<Case> cases = {
        {"no alignment", 0, 5000, now + 5000},
        {"second", 1, 1000, 124000},
        {"minute, shorter than a minute: just past the next minute", 2, 5000, 158500},
        {"minute, a minute or longer", 2, 60000, 153000},
        {"hour", 3, 3600000, 3093000},
        {"hour mode with a short period aligns to the minute only", 3, 60000, 153000},
        {"day", 4, 86400000, 67893000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A Timer per case, so each case starts with no timers; its expiries still go to kOwner
        // and so to the fixture's mailbox.
        Timer timer;
        const std::uint16_t id =
            timer.Add(kOwner, Timer::kNoValue, c.periodMs, c.mode, now, Local(5, 10, 30));
        // One millisecond early must send nothing, and the due tick exactly one expiry.
        timer.RunTick(c.due - 1);
        EXPECT_TRUE(Expiries().empty());
        timer.RunTick(c.due);
        EXPECT_EQ(Expiries(), (std::vector<Expiry>{{1, id}}));
    }
}

TEST_F(TimerTest, IdsRollOnSkipIdsInUseAndRunOutWithALogLine) {
    // A fresh timer hands out ids from 1 upward.
    EXPECT_EQ(timer_.Add(kOwner, Timer::kNoValue, 0, 0, 0, Local(0, 0, 0)), 1);
    EXPECT_EQ(timer_.Add(kOwner, Timer::kNoValue, 0, 0, 0, Local(0, 0, 0)), 2);
    EXPECT_EQ(timer_.Remove(1), 1);
    // Id 1 is free again but is not reused yet: the counter goes on to 3.
    EXPECT_EQ(timer_.Add(kOwner, Timer::kNoValue, 0, 0, 0, Local(0, 0, 0)), 3);
    // Fill up to 0xFFFE; the counter then wraps to 0, and 1 is free again.
    for (std::uint32_t i = 4; i <= 0xFFFE; ++i)
        ASSERT_EQ(timer_.Add(kOwner, Timer::kNoValue, 0, 0, 0, Local(0, 0, 0)), i);
    // After 0xFFFE the counter wraps to 0, which is handed out as an id, then to 1, free since the
    // Remove above.
    EXPECT_EQ(timer_.Add(kOwner, Timer::kNoValue, 0, 0, 0, Local(0, 0, 0)), 0);
    EXPECT_EQ(timer_.Add(kOwner, Timer::kNoValue, 0, 0, 0, Local(0, 0, 0)), 1);
    DebugCapture log;
    // Every id from 0 to 0xFFFE is now in use, 0xFFFF timers, so Add answers kNoTimer and logs the
    // line checked next.
    EXPECT_EQ(timer_.Add(kOwner, Timer::kNoValue, 0, 0, 0, Local(0, 0, 0)), Timer::kNoTimer);
    EXPECT_TRUE(log.Contains("Número máximo de Timers alocados."));
    EXPECT_EQ(timer_.Remove(777), 1);
    // Freeing 777 lets the next Add find it by skipping every id still in use.
    EXPECT_EQ(timer_.Add(kOwner, Timer::kNoValue, 0, 0, 0, Local(0, 0, 0)), 777);
    EXPECT_EQ(timer_.Count(), 0xFFFFu);
}

TEST(TimerService, StaticOperationsWorkOnThePublishedServiceOnly) {
    // No Timer exists yet in this test, so the static calls reach no service and answer kNoTimer
    // or 0.
    EXPECT_EQ(Timer::StartTimer(kOwner, 100, 0), Timer::kNoTimer);
    EXPECT_EQ(Timer::StopTimer(1), 0);
    EXPECT_EQ(Timer::RestartTimer(1, 100), 0);
    // Constructing a Timer is enough for the static calls to reach it, even though its thread is
    // never started.
    Timer timer;
    const std::uint16_t id = Timer::StartTimer(kOwner, 100, 0);
    EXPECT_NE(id, Timer::kNoTimer);
    EXPECT_EQ(Timer::RestartTimer(id, 200), 1);
    EXPECT_EQ(Timer::StopTimer(id), 1);
}

// Objects start timers through their own id and get OnTimer on their host's thread.
class Ticker : public Objeto {
public:
    Ticker(std::uint16_t id, Bridge* host, EventLog& log) : Objeto(id, host), log_(log) {}
    // Each Ticker is declared after its Router, so it is destroyed first and detaches while the
    // host still exists.
    ~Ticker() override { SetHost(nullptr); }
    // Stopping the timer on its first expiry turns a periodic timer into a one-shot, as in
    // OneShotIsATimerItsOwnerStopsAtTheFirstExpiry.
    void OnTimer(std::uint16_t, std::uint16_t timerId) override {
        log_.Add("tick:" + std::to_string(timerId));
        if (timerId == oneShot) StopTimer(timerId);
    }
    // kNoTimer until the test stores the id to stop on its first expiry.
    std::uint16_t oneShot = Timer::kNoTimer;

private:
    EventLog& log_;
};

TEST(TimerService, RunningServiceDeliversPeriodicAndOneShotExpiriesToObjects) {
    MiddleWareWorld world;
    EventLog log;
    Timer timer;
    // Unlike the fixture, both threads run here: expiries go from the timer thread to the host,
    // which calls OnTimer.
    timer.Start();
    Router host("R");
    host.Start();
    Ticker ticker(10100, &host, log);
    const std::uint16_t periodic = ticker.StartTimer(100);
    // Stored right after StartTimer returns, 100 ms before the first expiry is due, so OnTimer
    // already sees it.
    ticker.oneShot = ticker.StartTimer(100);
    // Both timers share the 100 ms period, so by the third periodic expiry the one-shot would have
    // fired more than once had OnTimer not stopped it.
    ASSERT_TRUE(log.WaitFor("tick:" + std::to_string(periodic), 3));
    EXPECT_EQ(log.Count("tick:" + std::to_string(ticker.oneShot)), 1u);
    EXPECT_EQ(ticker.StopTimer(periodic), 1);
}

TEST(TimerService, ShortTimerStartedDuringALongSleepFiresOnTime) {
    MiddleWareWorld world;
    EventLog log;
    Timer timer;
    timer.Start();
    Router host("R");
    host.Start();
    Ticker ticker(10100, &host, log);
    // The thread now sleeps for an hour, until the long timer is due.
    const std::uint16_t longTimer = ticker.StartTimer(3600u * 1000u);
    // The 20 s limit is far short of the hour the long timer sets, so getting this expiry within
    // it shows the short timer was not left behind the long sleep.
    const std::uint16_t shortTimer = ticker.StartTimer(100);
    EXPECT_TRUE(log.WaitFor("tick:" + std::to_string(shortTimer), 1, std::chrono::seconds(20)))
        << "a timer due before the end of the sleep wakes the thread";
    EXPECT_EQ(log.Count("tick:" + std::to_string(longTimer)), 0u);
    EXPECT_EQ(ticker.StopTimer(shortTimer), 1);
    EXPECT_EQ(ticker.StopTimer(longTimer), 1);
}

}  // namespace
