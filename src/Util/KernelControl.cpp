/*
 * Holds, under one mutex, the kernel's shut-down callback and console pointer, which Register sets
 * and Unregister clears, plus the last stop reason. Every other call reads these under that same
 * mutex.
 */
#include "Util/KernelControl.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::function<void()> g_shutDown;
ConsoleAppInterface* g_console = nullptr;
std::string g_stopReason;
}  // namespace

void KernelControl::Register(std::function<void()> shutDown, ConsoleAppInterface* console) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_shutDown = std::move(shutDown);
    g_console = console;
}

void KernelControl::Unregister() {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_shutDown = nullptr;
    g_console = nullptr;
}

bool KernelControl::ShutDown() {
    // The callback is copied under the lock and called after the lock is released, so the callback
    // may itself call Register or Unregister without locking the non-recursive mutex twice.
    std::function<void()> f;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        f = g_shutDown;
    }
    if (!f) return false;
    f();
    return true;
}

void KernelControl::SetLinkStatus(bool pabxUp) {
    ConsoleAppInterface* console;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        console = g_console;
    }
    if (console != nullptr) console->SetLinkStatus(pabxUp);
}

void KernelControl::RepeatLinkStatus(std::uint32_t periodMs) {
    ConsoleAppInterface* console;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        console = g_console;
    }
    if (console != nullptr) console->RepeatLinkStatus(periodMs);
}

void KernelControl::SetStopReason(const std::string& reason) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_stopReason = reason;
}

std::string KernelControl::StopReason() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_stopReason;
}
