/*
 * Tests Task, whose thread calls OnStart once, then OnQuantum repeatedly, and OnStop once when it
 * ends. A refusing OnStart (0) goes straight to OnStop, and the value a quantum returns chooses
 * what follows: 0 runs again at once, kForever waits for Wake or Stop, kEnd ends the thread.
 * ScriptedTask counts every callback and posts a semaphore after each quantum so tests can wait
 * for progress. TaskTest captures debug output to look for Task's messages, and VerboseTaskTest
 * turns verbose output on for its lifetime. Started tasks appear in the Tasks registry until
 * stopped.
 */
#include "RTOS/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

#include "Platform/Thread.h"
#include "RTOS/Tasks.h"
#include "support/DebugCapture.h"

namespace {

// Upper bound for each wait on the quantum semaphore and on the thread-name semaphore.
constexpr std::uint32_t kWaitMs = 10000;

// A task whose quanta follow a script; every call is counted.
class ScriptedTask : public Task {
public:
    // paused is passed to Task, startResult is what OnStart returns, and quantum gets the 1-based
    // number of the quantum being run.
    ScriptedTask(bool paused, int startResult, std::function<int(int)> quantum)
        : Task("Scripted", 0, paused), startResult_(startResult), quantum_(std::move(quantum)) {
        // A maximum this high keeps the per-quantum posts from being dropped at the cap.
        quantaDone_.Create(0, 1000000);
    }
    // Stopping here, before the members are destroyed, keeps the thread from running OnQuantum on
    // a script or semaphore that no longer exists.
    ~ScriptedTask() override { Stop(); }

    int OnStart() override {
        starts.fetch_add(1);
        return startResult_;
    }
    int OnQuantum() override {
        // fetch_add returns the old value, so n is 1 for the first quantum.
        const int n = quanta.fetch_add(1) + 1;
        const int r = quantum_(n);
        quantaDone_.Post(1);
        return r;
    }
    void OnStop() override { stops.fetch_add(1); }

    // Waits until `n` quanta have run in all.
    bool WaitQuanta(int n) {
        // Loops on the counter instead of counting posts: a throwing quantum raises quanta without
        // posting, and one post may arrive after several quanta.
        while (quanta.load() < n) {
            // Pend returns 0 on time-out, so a task that stops running quanta fails the test after
            // kWaitMs instead of hanging it.
            if (!quantaDone_.Pend(kWaitMs)) return false;
        }
        return true;
    }

    std::atomic<int> starts{0};
    std::atomic<int> quanta{0};
    std::atomic<int> stops{0};

private:
    int startResult_;
    std::function<int(int)> quantum_;
    Semaforo quantaDone_;
};

class TaskTest : public ::testing::Test {
protected:
    // Collects the debug output written during the test so Contains can look for Task's messages.
    DebugCapture capture_;
};

// The forced stop is said as a debug line.
class VerboseTaskTest : public TaskTest {
protected:
    VerboseTaskTest() { platform::DebugOutput::SetVerbose(true); }
    ~VerboseTaskTest() override { platform::DebugOutput::SetVerbose(verbose_); }
    // Members are initialized before the constructor body runs, so this holds the setting from
    // before the fixture changed it, and the destructor restores it.
    const bool verbose_ = platform::DebugOutput::Verbose();
};

TEST_F(TaskTest, StartRefusedRunsOnStopWithoutAnyQuantum) {
    // An OnStart result of 0 refuses the start.
    ScriptedTask t(false, 0, [](int) { return 0; });
    // Start still succeeds; the refusal shows only as the thread finishing.
    ASSERT_TRUE(t.Start());
    while (!t.HasFinished())
        Task::Sleep(1);
    EXPECT_EQ(t.quanta.load(), 0);
    EXPECT_EQ(t.stops.load(), 1);
    // A second Stop on a finished task must not call OnStop again.
    t.Stop();
    EXPECT_EQ(t.stops.load(), 1);
}

TEST_F(TaskTest, ZeroRunsAgainAtOnceAndMinusOneWaitsForWake) {
    // Quanta 1 and 2 return 0 and run straight on; from quantum 3 on each returns kForever.
    ScriptedTask t(false, 1, [](int n) { return n < 3 ? 0 : Task::kForever; });
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.WaitQuanta(3));
    // Now waiting without a time-out: only a Wake brings the next quantum.
    t.Wake();
    ASSERT_TRUE(t.WaitQuanta(4));
    t.Wake();
    ASSERT_TRUE(t.WaitQuanta(5));
    // Stop returns 1 for a task that was running, unlike the 0 of the paused task below.
    EXPECT_EQ(t.Stop(), 1);
    EXPECT_EQ(t.stops.load(), 1);
}

TEST_F(TaskTest, StopWakesATaskWaitingWithoutTimeOut) {
    ScriptedTask t(false, 1, [](int) { return Task::kForever; });
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.WaitQuanta(1));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(t.Stop(), 1);
    // Stop must break into the kForever wait instead of waiting it out; 10 s is a generous bound.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_EQ(t.stops.load(), 1);
}

TEST_F(VerboseTaskTest, PausedTaskNeverWokenTakesTheForcedPathAndStopsOnce) {
    // Created paused, the thread starts suspended and runs neither OnStart nor any quantum unless
    // woken.
    ScriptedTask t(true, 1, [](int) { return 0; });
    ASSERT_TRUE(t.Start());
    while (!t.IsSuspended())
        Task::Sleep(1);
    // Stopping a suspended task returns 0 and takes the forced path, which still runs OnStop once
    // and writes the debug line checked below.
    EXPECT_EQ(t.Stop(), 0);
    EXPECT_EQ(t.starts.load(), 0);
    EXPECT_EQ(t.quanta.load(), 0);
    EXPECT_EQ(t.stops.load(), 1);
    EXPECT_TRUE(capture_.Contains("Forced Stopping Thread Scripted"));
}

TEST_F(TaskTest, TaskThatEndedByItselfRunsOnStopOnlyOnce) {
    // kEnd from the first quantum ends the thread without a Stop.
    ScriptedTask t(false, 1, [](int) { return Task::kEnd; });
    ASSERT_TRUE(t.Start());
    while (!t.HasFinished())
        Task::Sleep(1);
    EXPECT_EQ(t.stops.load(), 1);
    t.Stop();
    EXPECT_EQ(t.stops.load(), 1);
}

TEST_F(TaskTest, ExceptionsInQuantaDoNotEndTheThread) {
    ScriptedTask t(false, 1, [](int n) -> int {
        // The first quantum throws; Task catches it, logs it and goes on to quantum 2.
        if (n == 1) throw std::runtime_error("boom");
        return n < 3 ? 0 : Task::kForever;
    });
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.WaitQuanta(2));
    t.Wake();  // the failed quantum counts as a 100 ms wait; do not wait for it
    ASSERT_TRUE(t.WaitQuanta(3));
    EXPECT_TRUE(capture_.Contains("Thread error in OnQuantum Scripted"));
    t.Stop();
}

TEST_F(TaskTest, TaskNeverStartedCanBeDestroyed) {
    auto t = std::make_unique<ScriptedTask>(false, 1, [](int) { return 0; });
    // Destroying a task that never started must work, with the destructor's Stop finding no
    // thread.
    t.reset();
    SUCCEED();
}

TEST_F(TaskTest, StartedTasksAreInTheRegistryUntilStopped) {
    const std::size_t before = Tasks::Instance().Count();
    {
        ScriptedTask a(false, 1, [](int) { return Task::kForever; });
        // Named before Start so that the registry lists the new name.
        a.SetName("Registrada");
        ASSERT_TRUE(a.Start());
        EXPECT_EQ(Tasks::Instance().Count(), before + 1);
        auto names = Tasks::Instance().Names();
        EXPECT_NE(std::find(names.begin(), names.end(), "Registrada"), names.end());
        a.Stop();
        // Stop removes the task from the registry at once, before the object is destroyed.
        EXPECT_EQ(Tasks::Instance().Count(), before);
    }
    EXPECT_EQ(Tasks::Instance().Count(), before);
}

}  // namespace

// Each thread name holds at most the first 15 characters of its task name: the 18-character
// "Com:EthHdlc Reader" becomes "Com:EthHdlc Rea", and an empty name stays empty.
TEST(TaskThreadName, EachThreadCarriesTheFirstCharactersOfItsTaskName) {
    struct Case {
        const char* task;
        const char* thread;
    };
    const Case cases[] = {
        {"Sys:Timer", "Sys:Timer"},
        {"Com:EthHdlc Reader", "Com:EthHdlc Rea"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Preset to text no case expects, so an unchanged value shows OnQuantum never ran.
        std::string seen = "(none)";
        Semaforo named;
        named.Create(0, 1);
        // A local class builds a fresh task for each case, bound to this iteration's seen and
        // named.
        class Named final : public Task {
        public:
            Named(const char* name, std::string& seen, Semaforo& named)
                : Task(name, 0, false), seen_(seen), named_(named) {}
            ~Named() override { Stop(); }
            int OnQuantum() override {
                // Read on the task's own thread, so this is the name that thread carries.
                seen_ = platform::Thread::CurrentName();
                named_.Post(1);
                return kForever;
            }

        private:
            std::string& seen_;
            Semaforo& named_;
        } task(c.task, seen, named);
        ASSERT_TRUE(task.Start()) << c.task;
        // Waits until the quantum has recorded the name before stopping, so seen is final when
        // compared.
        ASSERT_EQ(named.Pend(kWaitMs), 1) << c.task;
        task.Stop();
        EXPECT_EQ(seen, c.thread) << c.task;
    }
}
