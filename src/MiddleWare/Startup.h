#pragma once
// The start-up sequencer "Sys:Startup". Applications register when they are built; once the
// kernel has built everything (Go), the sequencer sends each due registration APL_START [0] from
// APP_STARTUP, one at a time, and waits up to its time-out for the application to report that it
// has started. One that does not is sent APL_START again retryMs after the previous one, or,
// when it gave up (retry kGiveUp), APL_START [1] with a log line, and is dropped.
//
// The least wait for a registration that is given up on can be raised for the whole process
// (SetLeastGiveUpWaitMs): a slow or busy machine, or a test that must see every application
// start, lengthens it.
//
// It broadcasts TRAP_STATE: [1] when created, [2] after Go, [3] when the last pending
// registration with retry 0 has started.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "RTOS/Semaforo.h"
#include "RTOS/Task.h"

class Startup final : public Task {
public:
    static constexpr std::uint32_t kGiveUp = 0xFFFFFFFFu;
    // Pause before the sequencer waits for the kernel's go.
    static constexpr std::uint32_t kSettleMs = 1000;
    static constexpr int kPriority = -1;

    // Publishes itself as the process's sequencer.
    explicit Startup(std::uint32_t settleMs = kSettleMs);
    ~Startup() override;

    int OnStart() override;
    int OnQuantum() override;
    // Drops every pending registration and stops the task.
    int Stop() override;

    // The kernel has built everything: the sequencer may run.
    void Go();

    // The settle pause of the sequencers made from now on with SettleMs() (the console's); tests
    // that start many consoles shorten it.
    static void SetSettleMs(std::uint32_t ms) { defaultSettleMs_.store(ms); }
    static std::uint32_t SettleMs() { return defaultSettleMs_.load(); }

    // From now on, a registration that is given up on (retry kGiveUp) waits at least this long
    // for its application; 0 keeps each registration's own time-out.
    static void SetLeastGiveUpWaitMs(std::uint32_t ms) { leastGiveUpWaitMs_.store(ms); }

    // On the process's sequencer (0 / nothing without one).
    static int Register(std::uint16_t app, std::uint32_t timeoutMs, std::uint32_t retryMs,
                        std::uint32_t delayMs);
    static int Unregister(std::uint16_t app);
    static void NotifyStarted(std::uint16_t app);

    int Add(std::uint16_t app, std::uint32_t timeoutMs, std::uint32_t retryMs,
            std::uint32_t delayMs);
    void Started(std::uint16_t app);
    void Remove(std::uint16_t app);
    bool IsPending(std::uint16_t app);
    bool IsStarted(std::uint16_t app);

private:
    struct Registration {
        std::uint16_t app = 0;
        std::uint32_t due = 0;
        std::uint32_t timeoutMs = 0;
        std::uint32_t retryMs = 0;
        bool current = false;   // the sequencer has sent APL_START and waits on `started`
        bool reported = false;  // the start came while `current`
        bool lazy = false;      // waited on past its time-out, until its next try
        Semaforo started;
    };
    using Pending = std::list<std::shared_ptr<Registration>>;

    Pending::iterator FindPending(std::uint16_t app);
    // Moves a registration to the started list; mutex held. Answers whether RUNNING is due.
    bool MarkStarted(Pending::iterator it);
    // Waits, mutex held, for the start of the registration just sent APL_START at `sent`, up to
    // `deadline`; answers false when the sequencer stops meanwhile.
    bool WaitForStart(std::unique_lock<std::mutex>& lock, Registration& r, std::uint32_t sent,
                      std::uint32_t deadline);
    void SendState(std::uint16_t state);
    void SendStart(std::uint16_t app, std::uint16_t how);

    static inline std::atomic<std::uint32_t> leastGiveUpWaitMs_{0};
    static inline std::atomic<std::uint32_t> defaultSettleMs_{kSettleMs};

    std::mutex mutex_;
    Pending pending_;
    std::vector<std::uint16_t> started_;
    std::uint16_t countRetryZero_ = 0;
    Semaforo go_;
    std::uint32_t settleMs_;
    bool stopping_ = false;
};
