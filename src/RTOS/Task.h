#pragma once
// A thread with a wake semaphore. The body is a loop of OnQuantum calls; each result says how
// long to wait before the next call, or that the task ends:
//   -4, -3  run again after a yield
//   -2      the task ends
//   n       wait on the wake semaphore for up to n ms (-1 or any other negative: until woken)
//
// The thread is created by Start(), never by the constructor, so that it cannot run a virtual
// operation of an object whose derived part is not built yet. For the same reason a derived
// class whose OnQuantum uses its own members must call Stop() in its destructor.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Thread.h"
#include "RTOS/Semaforo.h"

class Task;

// What the task registry knows of a task.
struct TaskRecord {
    Task* task = nullptr;
    platform::Thread thread;
    std::string name;
    std::int32_t priority = 0;
    std::uint8_t flags = 0;  // bit 0: the thread has been joined
};

class Task {
public:
    static constexpr int kYield = -4;
    static constexpr int kYieldToo = -3;
    static constexpr int kEnd = -2;
    static constexpr int kForever = -1;

    Task(const char* name, int priority, bool startPaused, int stackSize = 0, int queueSize = 0);
    virtual ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Creates the thread. False (with a report) when it cannot be created or was already.
    bool Start();

    virtual void Run();
    virtual int OnStart() { return 1; }
    virtual int OnQuantum() { return kYield; }
    virtual void OnStop() {}
    // Stops the task and waits for its thread. 1 for an orderly stop, 0 for a forced one (the
    // thread had not started its loop) and 0 when the task has no record.
    virtual int Stop();

    // Clears the paused flag and posts the wake semaphore once.
    void Wake();
    void Yield();
    static void Sleep(std::uint32_t ms);

    bool IsRunning() const { return running_.load(); }
    bool StopRequested() const { return stopRequested_.load(); }
    bool IsSuspended() const { return paused_.load() && wake_.HasWaiters(); }
    bool IsPaused() const { return paused_.load(); }
    bool HasStarted() const { return started_.load(); }
    bool HasFinished() const { return finished_.load(); }
    std::string GetName() const;
    int GetPriority() const;
    void SetName(const char* name);

protected:
    Semaforo& WakeSemaphore() { return wake_; }

private:
    static void Open(Task* task);
    void CallOnStopOnce();

    std::unique_ptr<TaskRecord> record_;
    std::atomic<bool> started_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> notStarted_{true};
    std::atomic<bool> onStopCalled_{false};
    std::string name_;
    Semaforo wake_;
    Semaforo stopped_;
};
