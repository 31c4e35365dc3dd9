/*
 * Keeps the single HD store behind a mutex-guarded owning pointer: Instance creates and starts it
 * once, Destroy takes it out, and the static Clear, Read and Write reach its queue only while it
 * exists.
 */
#include "Firmware/HD.h"

#include <memory>
#include <mutex>

namespace {
std::mutex g_mutex;
std::unique_ptr<HD> g_hd;
}  // namespace

HD::HD() : HDIndex("HD") {}

HD::~HD() {
    Stop();
}

HD& HD::Instance() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Creation and Start happen under the lock, so two first callers never make two stores.
    if (!g_hd) {
        g_hd.reset(new HD());
        g_hd->Start();
    }
    return *g_hd;
}

void HD::Destroy() {
    std::unique_ptr<HD> gone;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The store is deleted when gone leaves scope, after the lock is released, so its Stop
        // runs without blocking the other static calls, which already see null.
        gone = std::move(g_hd);
    }
}

bool HD::Exists() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_hd != nullptr;
}

int HD::Clear(std::uint16_t app, std::uint16_t key, std::uint16_t replyTo) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The lock is held through the call, so Destroy cannot delete the store between the check and
    // QueueClear.
    return g_hd ? g_hd->QueueClear(replyTo, app, key) : 0;
}

int HD::Read(std::uint16_t app, std::uint16_t key, std::uint16_t replyTo) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_hd ? g_hd->QueueRead(replyTo, app, key) : 0;
}

int HD::Write(std::uint16_t app, std::uint16_t key, const std::uint16_t* data, std::uint16_t words,
              std::uint16_t replyTo) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_hd ? g_hd->QueueWrite(replyTo, app, key, data, words) : 0;
}
