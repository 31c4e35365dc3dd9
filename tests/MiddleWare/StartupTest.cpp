// The start-up sequencer with real time: registrations, time-outs, retries, delays and the state
// traps.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MiddleWare/Objeto.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"
#include "MiddleWareWorld.h"
#include "RTOS/Clock.h"
#include "support/DebugCapture.h"

namespace {

// An application as the sequencer sees it: it records each APL_START with its tick and reports
// its start at the n-th one (0: never).
class App : public Objeto {
public:
    App(std::uint16_t id, Bridge* host, EventLog& log, int startAt)
        : Objeto(id, host), log_(log), startAt_(startAt) {}
    ~App() override { SetHost(nullptr); }
    void OnAplicacaoCommand(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                            std::uint16_t words) override {
        if (origin != ObjectId::APP_STARTUP || code != Apl::APL_START || words < 1) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ticks_.push_back(Clock::Tick());
        }
        log_.Add(std::to_string(GetId()) + ":start:" + std::to_string(data[0]));
        if (data[0] == Apl::START_NOW && ++starts_ >= startAt_ && startAt_ > 0)
            Startup::NotifyStarted(GetId());
    }
    std::vector<std::uint32_t> Ticks() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ticks_;
    }

private:
    EventLog& log_;
    int startAt_;
    int starts_ = 0;
    std::mutex mutex_;
    std::vector<std::uint32_t> ticks_;
};

// Records the sequencer's state traps.
class StateWatcher : public Objeto {
public:
    StateWatcher(Bridge* host, EventLog& log) : Objeto(10999, host), log_(log) {
        SetTrapListener(true);
    }
    ~StateWatcher() override { SetHost(nullptr); }
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override {
        if (origin == ObjectId::APP_STARTUP && code == Trap::TRAP_STATE && words == 1)
            log_.Add("state:" + std::to_string(data[0]));
    }

private:
    EventLog& log_;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_.Start();
        watcher_ = std::make_unique<StateWatcher>(&host_, log_);
        startup_ = std::make_unique<Startup>(0);
    }
    void TearDown() override {
        startup_.reset();
        apps_.clear();
        watcher_.reset();
    }
    App& MakeApp(std::uint16_t id, int startAt) {
        apps_.push_back(std::make_unique<App>(id, &host_, log_, startAt));
        return *apps_.back();
    }
    // Ticks are taken when a host handles a message, which a loaded machine can delay by any
    // amount: a lower bound on the time between two APL_STARTs holds only from the moment the
    // sequencer was let go, never between two handling times.
    void Go() {
        goTick_ = Clock::Tick();
        startup_->Start();
        startup_->Go();
    }
    std::uint32_t SinceGo(std::uint32_t tick) const { return tick - goTick_; }

    std::uint32_t goTick_ = 0;

    MiddleWareWorld world_;
    EventLog log_;
    Router host_{"Apps"};
    std::unique_ptr<StateWatcher> watcher_;
    std::unique_ptr<Startup> startup_;
    std::vector<std::unique_ptr<App>> apps_;
};

TEST_F(StartupTest, BroadcastsStoppedAtCreationAndStartingAfterGo) {
    ASSERT_TRUE(log_.WaitFor("state:1"));
    EXPECT_EQ(log_.Count("state:2"), 0u);
    Go();
    ASSERT_TRUE(log_.WaitFor("state:2"));
}

TEST_F(StartupTest, GivesUpOnAnApplicationThatNeverStartsAndTellsIt) {
    DebugCapture capture(true);
    App& app = MakeApp(10100, 0);
    Startup::Register(10100, 500, Startup::kGiveUp, 0);
    Go();
    ASSERT_TRUE(log_.WaitFor("10100:start:1"));
    const auto ticks = app.Ticks();
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_GE(SinceGo(ticks[1]), 490u);
    EXPECT_TRUE(
        capture.WaitFor("Aplicação 10100 não inicializou em tempo", std::chrono::seconds(5)));
    EXPECT_FALSE(startup_->IsPending(10100));
    EXPECT_FALSE(startup_->IsStarted(10100));
}

// A least wait set for the process holds for registrations that are given up on, whatever
// shorter time-out they ask for.
TEST_F(StartupTest, TheLeastGiveUpWaitLengthensAShorterTimeOut) {
    struct LeastWait {
        LeastWait() { Startup::SetLeastGiveUpWaitMs(600); }
        ~LeastWait() { Startup::SetLeastGiveUpWaitMs(0); }
    } least;
    DebugCapture capture(true);
    App& app = MakeApp(10100, 0);
    Startup::Register(10100, 10, Startup::kGiveUp, 0);
    Go();
    ASSERT_TRUE(log_.WaitFor("10100:start:1"));
    const auto ticks = app.Ticks();
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_GE(SinceGo(ticks[1]), 590u);
    EXPECT_TRUE(
        capture.WaitFor("Aplicação 10100 não inicializou em tempo", std::chrono::seconds(5)));
}

TEST_F(StartupTest, RetriesUntilTheApplicationStartsAndWaitsForEachInTurn) {
    App& first = MakeApp(10100, 3);
    App& second = MakeApp(10101, 1);
    Startup::Register(10100, 100, 300, 0);
    Startup::Register(10101, 100, 300, 0);
    Go();
    ASSERT_TRUE(log_.WaitFor("10100:start:0", 3));
    for (int i = 0; i < 500 && !startup_->IsStarted(10100); ++i)
        Task::Sleep(10);
    EXPECT_TRUE(startup_->IsStarted(10100));
    const auto t1 = first.Ticks();
    ASSERT_GE(t1.size(), 3u);
    // The next APL_START goes out retryMs after the previous one.
    EXPECT_GE(SinceGo(t1[1]), 290u);
    EXPECT_GE(SinceGo(t1[2]), 580u);
    // One at a time: the second is sent its APL_START once the first one's wait is over.
    ASSERT_TRUE(log_.WaitFor("10101:start:0"));
    EXPECT_GE(SinceGo(second.Ticks().at(0)), 95u);
    for (int i = 0; i < 500 && !startup_->IsStarted(10101); ++i)
        Task::Sleep(10);
    EXPECT_TRUE(startup_->IsStarted(10101));
    EXPECT_EQ(log_.Count("10101:start:0"), 1u);
    EXPECT_EQ(log_.Count("10100:start:1"), 0u);
}

TEST_F(StartupTest, RunningIsBroadcastWhenTheLastRetryZeroRegistrationHasStarted) {
    MakeApp(10100, 1);
    MakeApp(10101, 1);
    Startup::Register(10100, 1000, 0, 0);
    Startup::Register(10101, 1000, 0, 200);
    Go();
    ASSERT_TRUE(log_.WaitFor("state:3"));
    EXPECT_TRUE(startup_->IsStarted(10100));
    EXPECT_TRUE(startup_->IsStarted(10101));
    const auto lines = log_.Lines();
    std::vector<std::string> states;
    for (const auto& l : lines) {
        if (l.rfind("state:", 0) == 0) states.push_back(l);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"state:1", "state:2", "state:3"}));
}

TEST_F(StartupTest, ApplicationStartedBeforeItsTurnIsNeverSentAplStart) {
    App& app = MakeApp(10100, 1);
    MakeApp(10101, 1);
    Startup::Register(10100, 500, Startup::kGiveUp, 0);
    Startup::Register(10101, 500, Startup::kGiveUp, 0);
    Startup::NotifyStarted(10100);
    EXPECT_TRUE(startup_->IsStarted(10100));
    Go();
    ASSERT_TRUE(log_.WaitFor("10101:start:0"));
    EXPECT_TRUE(app.Ticks().empty());
}

TEST_F(StartupTest, DelayPostponesTheFirstAplStartAndALateRegistrationIsStartedAtOnce) {
    App& delayed = MakeApp(10100, 1);
    const std::uint32_t registered = Clock::Tick();
    Startup::Register(10100, 500, Startup::kGiveUp, 300);
    Go();
    ASSERT_TRUE(log_.WaitFor("10100:start:0"));
    EXPECT_GE(delayed.Ticks().at(0) - registered, 290u);
    for (int i = 0; i < 500 && !startup_->IsStarted(10100); ++i)
        Task::Sleep(10);

    // Registering a started application again starts it again; a new one is started at once.
    App& late = MakeApp(10101, 1);
    Startup::Register(10100, 500, Startup::kGiveUp, 0);
    Startup::Register(10101, 500, Startup::kGiveUp, 0);
    ASSERT_TRUE(log_.WaitFor("10100:start:0", 2));
    ASSERT_TRUE(log_.WaitFor("10101:start:0"));
    EXPECT_LT(late.Ticks().at(0) - registered, 5000u);
}

TEST_F(StartupTest, StartReportedAsSoonAsAplStartArrivesIsNeverTakenForATimeOut) {
    // Each application reports its start from its handler, which races with the sequencer's
    // wait for it; none may be lost or reported late.
    DebugCapture capture(true);
    constexpr std::uint16_t kApps = 30;
    for (std::uint16_t i = 0; i < kApps; ++i) {
        MakeApp(static_cast<std::uint16_t>(10100 + i), 1);
        Startup::Register(static_cast<std::uint16_t>(10100 + i), 2000, Startup::kGiveUp, 0);
    }
    Go();
    for (std::uint16_t i = 0; i < kApps; ++i) {
        const std::uint16_t id = static_cast<std::uint16_t>(10100 + i);
        for (int t = 0; t < 1000 && !startup_->IsStarted(id); ++t)
            Task::Sleep(5);
        EXPECT_TRUE(startup_->IsStarted(id)) << id;
    }
    EXPECT_FALSE(capture.Contains("não inicializou em tempo"));
    EXPECT_EQ(log_.Count("10100:start:1"), 0u);
}

TEST_F(StartupTest, UnregisterDropsAPendingRegistration) {
    App& app = MakeApp(10100, 0);
    Startup::Register(10100, 100, 100, 100000);
    EXPECT_TRUE(startup_->IsPending(10100));
    EXPECT_EQ(Startup::Unregister(10100), 1);
    EXPECT_FALSE(startup_->IsPending(10100));
    Go();
    ASSERT_TRUE(log_.WaitFor("state:2"));
    EXPECT_TRUE(app.Ticks().empty());
}

// An application that goes away while the sequencer waits for its start (a link's client
// deleted at the teardown) ends that wait at once: the next one is started, and the sequencer
// stops, without the rest of the time-out.
TEST_F(StartupTest, UnregisterEndsTheWaitForTheApplicationBeingStarted) {
    MakeApp(10100, 0);
    MakeApp(10101, 1);
    Startup::Register(10100, 60000, Startup::kGiveUp, 0);
    Startup::Register(10101, 60000, Startup::kGiveUp, 0);
    Go();
    ASSERT_TRUE(log_.WaitFor("10100:start:0"));
    EXPECT_EQ(Startup::Unregister(10100), 1);
    ASSERT_TRUE(log_.WaitFor("10101:start:0"));
    for (int i = 0; i < 500 && !startup_->IsStarted(10101); ++i)
        Task::Sleep(10);
    EXPECT_TRUE(startup_->IsStarted(10101));
    EXPECT_FALSE(startup_->IsStarted(10100));
    EXPECT_EQ(log_.Count("10100:start:1"), 0u);

    // Waiting for another one that never starts: the stop ends that wait too.
    MakeApp(10102, 0);
    Startup::Register(10102, 60000, Startup::kGiveUp, 0);
    ASSERT_TRUE(log_.WaitFor("10102:start:0"));
    const auto stopping = std::chrono::steady_clock::now();
    startup_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
}

// An application tried again while nothing else waits (an idle console's serial link without
// its cable) keeps its retry period, while the sequencer sleeps through its time-out: a
// registration made meanwhile is started at once, a start reported late is taken at once, and a
// stop ends the sleep.
TEST_F(StartupTest, AnApplicationTriedAloneKeepsItsPeriodAndHoldsNobodyUp) {
    App& alone = MakeApp(10100, 0);
    Startup::Register(10100, 50, 300, 0);
    Go();
    ASSERT_TRUE(log_.WaitFor("10100:start:0", 3));
    const auto ticks = alone.Ticks();
    EXPECT_GE(SinceGo(ticks.at(1)), 290u);
    EXPECT_GE(SinceGo(ticks.at(2)), 580u);

    // Past its time-out, a minute before its next try: the next one is not kept waiting.
    EXPECT_EQ(Startup::Unregister(10100), 1);
    MakeApp(10103, 0);
    Startup::Register(10103, 50, 60000, 0);
    ASSERT_TRUE(log_.WaitFor("10103:start:0"));
    MakeApp(10101, 1);
    Startup::Register(10101, 60000, 60000, 0);
    ASSERT_TRUE(log_.WaitFor("10101:start:0"));
    for (int i = 0; i < 500 && !startup_->IsStarted(10101); ++i)
        Task::Sleep(10);
    EXPECT_TRUE(startup_->IsStarted(10101));

    // A start reported after the time-out, during that sleep, is taken at once.
    ASSERT_TRUE(startup_->IsPending(10103));
    Startup::NotifyStarted(10103);
    for (int i = 0; i < 500 && !startup_->IsStarted(10103); ++i)
        Task::Sleep(10);
    EXPECT_TRUE(startup_->IsStarted(10103));

    // A retry shorter than the time-out (a link's client, quickened) still waits its time-out.
    MakeApp(10102, 0);
    Startup::Register(10102, 60000, 20, 0);
    ASSERT_TRUE(log_.WaitFor("10102:start:0"));
    Task::Sleep(300);
    EXPECT_EQ(log_.Count("10102:start:0"), 1u);
    const auto stopping = std::chrono::steady_clock::now();
    startup_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
}

TEST(StartupWithoutSequencer, RegisterDoesNothing) {
    EXPECT_EQ(Startup::Register(10100, 1, 1, 1), 0);
    EXPECT_EQ(Startup::Unregister(10100), 0);
    Startup::NotifyStarted(10100);
}

}  // namespace
