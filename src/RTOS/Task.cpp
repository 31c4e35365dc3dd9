/*
 * Each Task owns a TaskRecord that is registered in Tasks from construction until the task stops.
 * Start creates a thread that enters through Open and runs Run. Run's loop calls OnQuantum and
 * waits on wake_ between calls, so Wake and Stop reach it by posting wake_. When the loop ends it
 * calls OnStop once and posts stopped_, which Stop waits on from other threads before dropping the
 * record.
 */
#include "RTOS/Task.h"

#include <exception>

#include "Platform/DebugOutput.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/Erro.h"
#include "RTOS/RTOS.h"
#include "RTOS/Tasks.h"

namespace {
// How long another thread waits for stopped_ after an orderly stop. The thread is joined first, so
// the post is normally already there.
constexpr std::uint32_t kStoppedWaitMs = 12500;
constexpr const char* kNoName = "SemNome";
}  // namespace

Task::Task(const char* name, int priority, bool startPaused, int /*stackSize*/, int /*queueSize*/)
    : record_(std::make_unique<TaskRecord>()),
      paused_(startPaused),
      name_(name != nullptr ? name : kNoName) {
    // Both semaphores start empty with a maximum of 1, so several Wakes before the task waits
    // count as one.
    wake_.Create(0, 1);
    stopped_.Create(0, 1);
    record_->task = this;
    record_->name = name_;
    record_->priority = priority;
    Tasks::Instance().Add(record_.get());
}

Task::~Task() {
    if (record_) Tasks::Instance().Remove(record_.get());
    stopRequested_.store(true);
    Task::Stop();
    wake_.Close();
    stopped_.Close();
}

bool Task::Start() {
    // notStarted_ is cleared only once the thread runs Open. Before that a second Start is refused
    // by Joinable, and after it by the flag.
    if (!record_ || record_->thread.Joinable() || !notStarted_.load()) return false;
    if (!record_->thread.Start([this] { Open(this); })) {
        Erro(1, "Falha de sistema: Falha ao criar Task %s", name_.c_str());
        return false;
    }
    return true;
}

void Task::Open(Task* task) {
    if (task == nullptr) {
        DebugPrintf("Task::Open NULL\n");
        return;
    }
    const unsigned long id = platform::Thread::CurrentId();
    platform::Thread::SetCurrentName(task->name_);
    LogLine(LogLevel::Debug, "Task::Open pre setpriority %s - %lu", task->name_.c_str(), id);
    RTOS::SetCurrentPriority(task->record_ ? task->record_->priority : 0);
    task->started_.store(true);
    task->notStarted_.store(false);
    LogLine(LogLevel::Debug, "Task::Open pre run %s - %lu", task->name_.c_str(), id);
    task->Run();
    LogLine(LogLevel::Debug, "Task::Open pos run %s - %lu", task->name_.c_str(), id);
    task->finished_.store(true);
}

void Task::CallOnStopOnce() {
    if (onStopCalled_.exchange(true)) return;
    try {
        OnStop();
    } catch (...) {
        DebugPrintf("Thread error in OnStop %s\n", name_.c_str());
    }
}

void Task::Run() {
    if (paused_.load()) wake_.Pend();
    if (stopRequested_.load()) {
        stopped_.Post(1);
        return;
    }
    running_.store(true);
    Yield();
    // OnStart's answer decides whether the loop runs at all; 0 goes straight to OnStop.
    running_.store(OnStart() != 0);
    while (running_.load() && !stopRequested_.load()) {
        if (paused_.load()) wake_.Pend();
        if (stopRequested_.load()) break;
        int result;
        try {
            result = OnQuantum();
        } catch (...) {
            DebugPrintf("Thread error in OnQuantum %s\n", name_.c_str());
            // A quantum that throws is treated as result 100, a wait of up to 100 ms before the
            // next call.
            result = 100;
        }
        if (result == kYield || result == kYieldToo) {
            Yield();
        } else if (result == kEnd) {
            running_.store(false);
            paused_.store(false);
        } else if (result < 0) {
            wake_.Pend(Semaforo::kInfinite);
        } else {
            // 0: run again at once, taking a Wake that came meanwhile (a wait of no time).
            wake_.Pend(static_cast<std::uint32_t>(result));
        }
    }
    running_.store(false);
    paused_.store(false);
    CallOnStopOnce();
    stopped_.Post(1);
    stopRequested_.store(false);
}

int Task::Stop() {
    if (!record_) return 0;
    LogLine(LogLevel::Debug, "Stopping Thread %s", name_.c_str());
    int orderly = 1;
    const bool ownThread = record_->thread.IsCurrent();
    // Decided before the request, which ends the loop and clears `running`.
    const bool forced = !started_.load() || !running_.load();
    stopRequested_.store(true);
    // Wake the task, so that one waiting without a time-out sees the request now.
    paused_.store(false);
    wake_.Post(1);
    if (forced) {
        // Forced stop: the loop never ran or has already ended.
        orderly = 0;
        record_->thread.Join();
        running_.store(false);
        started_.store(false);
        paused_.store(false);
        LogLine(LogLevel::Debug, "Forced Stopping Thread %s", name_.c_str());
        CallOnStopOnce();
    } else if (!ownThread) {
        // When another thread stops a running task, it waits for the thread to end; the loop
        // itself then calls OnStop.
        record_->thread.Join();
        running_.store(false);
        started_.store(false);
        paused_.store(false);
    }
    record_->flags |= 1;
    // After a forced stop, stopped_ is only polled with a wait of no time, since a loop that never
    // ran may never post it.
    if (!ownThread) stopped_.Pend(orderly ? kStoppedWaitMs : 0);
    // When called from the destructor, the record was already unlinked, and this second Remove
    // finds nothing and changes nothing.
    Tasks::Instance().Remove(record_.get());
    LogLine(LogLevel::Debug, "Stopped Thread %s", name_.c_str());
    if (ownThread) {
        // The thread cannot wait for itself; the record (and its thread) stay until destruction.
        return orderly;
    }
    // Dropping the record destroys its thread object, which was joined above; any later Stop
    // answers 0.
    record_.reset();
    return orderly;
}

void Task::Wake() {
    paused_.store(false);
    wake_.Post(1);
}

void Task::Yield() {
    // Priority -2 sleeps 10 ms to give way; any other priority only yields the processor.
    RTOS::Sleep(RTOS::GetCurrentPriority() <= -2 ? 10 : 0);
}

void Task::Sleep(std::uint32_t ms) {
    RTOS::Sleep(ms);
}

std::string Task::GetName() const {
    return name_;
}

int Task::GetPriority() const {
    // The priority is reported only while the thread is joinable, so it reads 0 before Start and
    // after a stop.
    return (record_ && record_->thread.Joinable()) ? record_->priority : 0;
}

void Task::SetName(const char* name) {
    name_ = name != nullptr ? name : kNoName;
    if (record_) record_->name = name_;
    if (record_ && record_->thread.IsCurrent()) platform::Thread::SetCurrentName(name_);
}
