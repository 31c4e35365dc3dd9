/*
 * Sequences application start-up on a task of its own. Applications register and report through
 * static calls that reach the one published instance under g_startupMutex. OnQuantum sends
 * APL_START to the first registration whose due time has come and waits on its semaphore until it
 * reports, times out or is removed; it then marks it started, schedules a retry or gives up.
 * mutex_ guards pending_, started_ and the count of retry-zero registrations, and it is released
 * around every send. STATE_RUNNING is broadcast when the last pending retry-zero registration
 * starts.
 */
#include "MiddleWare/Startup.h"

#include <algorithm>

#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/Clock.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/Erro.h"

namespace {

// Guards the published instance, so that applications on any thread can register while the
// sequencer comes and goes.
std::mutex g_startupMutex;
Startup* g_startup = nullptr;

constexpr std::uint32_t kSemaphoreMax = 65535;

// Compares across the tick counter's wrap: with now 5 and due 0xFFFFFFFB, now - due is 10, so the
// due time counts as reached.
bool Reached(std::uint32_t now, std::uint32_t due) {
    return static_cast<std::int32_t>(now - due) >= 0;
}

}  // namespace

Startup::Startup(std::uint32_t settleMs)
    : Task("Sys:Startup", kPriority, false, 512, 512), settleMs_(settleMs) {
    // Posted by Go and awaited in OnStart; Stop closes it so that this wait can end.
    go_.Create(0, kSemaphoreMax);
    {
        std::lock_guard<std::mutex> lock(g_startupMutex);
        g_startup = this;
    }
    SendState(Trap::STATE_STOPPED);
}

Startup::~Startup() {
    {
        std::lock_guard<std::mutex> lock(g_startupMutex);
        // Clears the pointer only while it is still this instance, so a sequencer published later
        // stays reachable.
        if (g_startup == this) g_startup = nullptr;
    }
    Stop();
}

void Startup::SendState(std::uint16_t state) {
    Mensagens::Send(nullptr, ObjectId::APP_STARTUP, ObjectId::APP_BROADCAST, MSG_TRAP,
                    Trap::TRAP_STATE, &state, 1);
}

void Startup::SendStart(std::uint16_t app, std::uint16_t how) {
    Mensagens::Send(nullptr, ObjectId::APP_STARTUP, app, MSG_APLICACAO, Apl::APL_START, &how, 1);
}

void Startup::Go() {
    go_.Post(1);
}

int Startup::OnStart() {
    Sleep(settleMs_);
    if (go_.Pend() == 0) return 0;  // stopped before the kernel said go
    SendState(Trap::STATE_STARTING);
    return 1;
}

Startup::Pending::iterator Startup::FindPending(std::uint16_t app) {
    return std::find_if(pending_.begin(), pending_.end(),
                        [app](const auto& r) { return r->app == app; });
}

// Answers true only when this start brings the retry-zero count to 0: with two such apps pending,
// the first start answers false and the second true.
bool Startup::MarkStarted(Pending::iterator it) {
    const std::uint16_t app = (*it)->app;
    const bool retryZero = (*it)->retryMs == 0;
    pending_.erase(it);
    if (std::find(started_.begin(), started_.end(), app) == started_.end()) started_.push_back(app);
    if (!retryZero || countRetryZero_ == 0) return false;
    --countRetryZero_;
    return countRetryZero_ == 0;
}

int Startup::OnQuantum() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_ || StopRequested()) return kEnd;
        const std::uint32_t now = Clock::Tick();
        std::shared_ptr<Registration> due;
        std::uint32_t wait = 0;
        bool anyWaiting = false;
        // Takes the first due registration in list order; otherwise keeps the shortest time left
        // among the rest.
        for (const auto& r : pending_) {
            if (Reached(now, r->due)) {
                due = r;
                break;
            }
            const std::uint32_t left = r->due - now;
            if (!anyWaiting || left < wait) wait = left;
            anyWaiting = true;
        }
        if (!due) {
            if (!anyWaiting) return kForever;  // Add wakes the task
            // Clamped to the largest positive int so that the cast cannot turn a long wait
            // negative.
            return static_cast<int>(std::min<std::uint32_t>(wait, 0x7FFFFFFF));
        }

        // current makes Started leave the move to this loop, and reported is reset so that a
        // report from an earlier try cannot count.
        due->current = true;
        due->reported = false;
        const std::uint16_t app = due->app;
        const std::uint32_t sent = Clock::Tick();
        const std::uint32_t deadline = sent + due->timeoutMs;
        // Released during the send so that other threads can register, remove or report meanwhile.
        lock.unlock();
        DebugPrintf("Startup %d\n", app);
        SendStart(app, Apl::START_NOW);
        lock.lock();
        // The deadline and the next try both count from the time of sending.
        if (!WaitForStart(lock, *due, sent, deadline)) return kEnd;
        due->current = false;
        auto it = std::find(pending_.begin(), pending_.end(), due);
        if (it == pending_.end()) continue;  // unregistered meanwhile
        if (due->reported) {
            if (MarkStarted(it)) {
                lock.unlock();
                SendState(Trap::STATE_RUNNING);
                lock.lock();
            }
        } else if (due->retryMs != kGiveUp) {
            // With retryMs 1000 and a send at tick 5000, the next try comes due at 6000, whatever
            // the time-out is.
            due->due = sent + due->retryMs;
        } else {
            pending_.erase(it);
            lock.unlock();
            SendStart(app, Apl::START_GAVE_UP);
            Erro(1, "Aplicação %d não inicializou em tempo", app);
            lock.lock();
        }
    }
}

bool Startup::WaitForStart(std::unique_lock<std::mutex>& lock, Registration& r, std::uint32_t sent,
                           std::uint32_t deadline) {
    for (;;) {
        if (stopping_ || StopRequested()) return false;
        if (r.reported) return true;
        // Checked by address; Add updates an app already pending in place, so a re-registration
        // still counts as listed.
        const bool listed = std::any_of(pending_.begin(), pending_.end(),
                                        [&r](const auto& p) { return p.get() == &r; });
        if (!listed) return true;  // unregistered meanwhile
        // Alone in the list, a registration that is tried again needs no wake at its time-out:
        // the sequencer sleeps on until its next try, and a registration added meanwhile ends
        // that sleep at once (past the time-out) or at the time-out.
        const bool lazy = r.retryMs != kGiveUp && r.retryMs > r.timeoutMs && pending_.size() == 1;
        const std::uint32_t until = lazy ? sent + r.retryMs : deadline;
        const std::uint32_t now = Clock::Tick();
        if (Reached(now, until)) return true;
        // Add sees lazy and posts the semaphore to cut this sleep short.
        r.lazy = lazy;
        lock.unlock();
        // Ends early on a post from Started, Remove, Add or Stop; the loop then rechecks
        // everything.
        r.started.Pend(until - now);
        lock.lock();
        r.lazy = false;
    }
}

int Startup::Add(std::uint16_t app, std::uint32_t timeoutMs, std::uint32_t retryMs,
                 std::uint32_t delayMs) {
    DebugPrintf("Startup::Add %d\n", app);
    // A registration that gives up never waits less than leastGiveUpWaitMs_.
    if (retryMs == kGiveUp) timeoutMs = std::max(timeoutMs, leastGiveUpWaitMs_.load());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::uint32_t due = Clock::Tick() + delayMs;
        auto it = FindPending(app);
        if (it != pending_.end()) {
            Registration& r = **it;
            // countRetryZero_ follows the pending registrations with retryMs 0, so a retry value
            // changed in place moves the count either way.
            if (r.retryMs == 0 && retryMs != 0 && countRetryZero_ > 0) --countRetryZero_;
            if (r.retryMs != 0 && retryMs == 0) ++countRetryZero_;
            r.retryMs = retryMs;
            r.timeoutMs = timeoutMs;
            r.due = due;
            // Drains posts left by earlier tries so that the next wait does not end on a stale
            // one.
            while (r.started.Pend(0) != 0) {
            }
            r.reported = false;
        } else {
            // A registered app no longer counts as started until it reports again.
            started_.erase(std::remove(started_.begin(), started_.end(), app), started_.end());
            auto r = std::make_shared<Registration>();
            r->app = app;
            r->due = due;
            r->timeoutMs = timeoutMs;
            r->retryMs = retryMs;
            r->started.Create(0, kSemaphoreMax);
            pending_.push_back(std::move(r));
            if (retryMs == 0) ++countRetryZero_;
        }
        // A registration waiting past its time-out for its next try lets the sequencer go on.
        for (const auto& r : pending_) {
            if (r->lazy) r->started.Post(1);
        }
    }
    // Lets OnQuantum recompute its sleep with the new due time.
    Wake();
    return 1;
}

void Startup::Started(std::uint16_t app) {
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = FindPending(app);
        // Reports for apps that are not pending, whether already started or never registered, are
        // ignored.
        if (it == pending_.end()) return;
        LogLine(LogLevel::Debug, "Aplicação %d iniciou", app);
        if ((*it)->current) {
            // The sequencer has sent APL_START and waits (or is about to wait) on this
            // registration: it moves it itself.
            (*it)->reported = true;
            (*it)->started.Post(1);
            return;
        }
        running = MarkStarted(it);
    }
    if (running) SendState(Trap::STATE_RUNNING);
}

void Startup::Remove(std::uint16_t app) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = FindPending(app);
    if (it == pending_.end()) return;
    // Keeps the retry-zero count in step with the pending list.
    if ((*it)->retryMs == 0 && countRetryZero_ > 0) --countRetryZero_;
    // The sequencer waiting for this one's start goes on at once instead of waiting out its
    // time-out (it finds the registration gone).
    if ((*it)->current) (*it)->started.Post(1);
    pending_.erase(it);
}

bool Startup::IsPending(std::uint16_t app) {
    std::lock_guard<std::mutex> lock(mutex_);
    return FindPending(app) != pending_.end();
}

bool Startup::IsStarted(std::uint16_t app) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(started_.begin(), started_.end(), app) != started_.end();
}

int Startup::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (const auto& r : pending_) {
            // Wakes a waiting WaitForStart so that it sees stopping_ and ends.
            if (r->current) r->started.Post(1);
        }
        pending_.clear();
        // With the list and count cleared, no STATE_RUNNING can follow the stop.
        countRetryZero_ = 0;
    }
    go_.Close();
    return Task::Stop();
}

int Startup::Register(std::uint16_t app, std::uint32_t timeoutMs, std::uint32_t retryMs,
                      std::uint32_t delayMs) {
    std::lock_guard<std::mutex> lock(g_startupMutex);
    // Without a published sequencer, registering answers 0.
    if (g_startup == nullptr) return 0;
    return g_startup->Add(app, timeoutMs, retryMs, delayMs);
}

int Startup::Unregister(std::uint16_t app) {
    std::lock_guard<std::mutex> lock(g_startupMutex);
    if (g_startup == nullptr) return 0;
    g_startup->Remove(app);
    // Answers 1 whether or not the app was pending.
    return 1;
}

void Startup::NotifyStarted(std::uint16_t app) {
    std::lock_guard<std::mutex> lock(g_startupMutex);
    // Holding g_startupMutex through Started keeps the destructor from unpublishing the instance
    // meanwhile.
    if (g_startup != nullptr) g_startup->Started(app);
}
