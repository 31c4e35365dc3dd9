/*
 * Tracks one server's failing attempts to open a listening port and the time until its next
 * attempt, and keeps a process-wide list of servers that are not listening now, for the status.
 * Failed counts consecutive failures on one port, schedules the next attempt one retry period
 * later and logs. Succeeded and Cancel clear the count and remove the list entry, and MsUntilNext
 * answers the wait. Every instance shares the retry period, which can be changed at run time.
 */
#include "Drivers/Io/Eth/ListenRetry.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "RTOS/Clock.h"
#include "RTOS/DebugPrint.h"
#include "Util/LogLimiter.h"

namespace {

// Read at each Failed, so a new period affects the next attempt to be scheduled, not one already
// scheduled.
std::atomic<std::uint32_t> g_retryMs{ListenRetry::kRetryMs};

// The servers whose open has failed, for the status.
std::mutex g_registryMutex;
// Keyed by the object's address. The destructor unregisters, so no entry outlives its object.
std::vector<std::pair<const ListenRetry*, std::string>> g_notListening;

void Register(const ListenRetry* retry, std::string what) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    // One entry per object: a later failure replaces its text, for example after the port changed.
    for (auto& entry : g_notListening) {
        if (entry.first == retry) {
            entry.second = std::move(what);
            return;
        }
    }
    g_notListening.emplace_back(retry, std::move(what));
}

void Unregister(const ListenRetry* retry) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    g_notListening.erase(std::remove_if(g_notListening.begin(), g_notListening.end(),
                                        [retry](const auto& e) { return e.first == retry; }),
                         g_notListening.end());
}

}  // namespace

ListenRetry::ListenRetry(std::string server, const char* kind)
    : server_(std::move(server)), kind_(kind) {}

ListenRetry::~ListenRetry() {
    Unregister(this);
}

void ListenRetry::Failed(std::uint16_t port, const char* step, const std::string& reason) {
    std::uint32_t tries = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A failure on another port, or after a success or a cancel, starts counting from 1 again.
        // Example: failures on 5000, 5000 and then 5001 give tries 1, 2 and 1.
        if (!pending_ || port != port_) tries_ = 0;
        pending_ = true;
        port_ = port;
        tries = ++tries_;
        nextTick_ = Clock::Tick() + RetryMs();
    }
    // Registered after mutex_ is released, so this object's lock and the registry lock are never
    // held together.
    Register(this, server_ + " porta " + std::to_string(port));
    constexpr const char* kFailed =
        "Falha na criação do servidor %s %s: %s porta %u (%s), nova tentativa a cada %u ms";
    const std::string cause = server_ + " open " + std::to_string(port);
    // The first failure is written whatever else floods the log. The tries after it are debug
    // lines only: the line of the open that succeeds counts them, and a count written beside it
    // would read as a new failure.
    if (tries == 1) {
        AlwaysLogLine(cause, LogLevel::Warning, kFailed, kind_, step, server_.c_str(), port,
                      reason.c_str(), RetryMs());
    } else {
        LogLine(LogLevel::Debug, kFailed, kind_, step, server_.c_str(), port, reason.c_str(),
                RetryMs());
    }
}

void ListenRetry::Succeeded(std::uint16_t port) {
    std::uint32_t tries = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Tries are reported only for the port that was failing; a success on another port logs
        // nothing.
        if (pending_ && port == port_) tries = tries_;
        pending_ = false;
        tries_ = 0;
    }
    Unregister(this);
    if (tries > 0)
        LogLine(LogLevel::Notice, "%s escutando na porta %u após %u tentativas falhas",
                server_.c_str(), port, tries);
}

void ListenRetry::Cancel() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        pending_ = false;
        tries_ = 0;
    }
    Unregister(this);
}

int ListenRetry::MsUntilNext() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!pending_) return kNone;
    // Casting the difference to signed makes a deadline already passed come out negative, which is
    // answered as 0 (retry now). kNone means no retry is pending.
    const auto left = static_cast<std::int32_t>(nextTick_ - Clock::Tick());
    return left > 0 ? left : 0;
}

std::uint16_t ListenRetry::Port() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return port_;
}

std::vector<std::string> ListenRetry::NotListening() {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    std::vector<std::string> out;
    for (const auto& e : g_notListening)
        out.push_back(e.second);
    return out;
}

void ListenRetry::SetRetryMs(std::uint32_t ms) {
    g_retryMs.store(ms);
}

std::uint32_t ListenRetry::RetryMs() {
    return g_retryMs.load();
}
