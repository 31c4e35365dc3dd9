/*
 * Creates the stateless clock object on the first Instance call and deletes it in Destroy, with
 * one mutex guarding every use of the owning pointer.
 */
#include "Firmware/RTC.h"

#include <memory>
#include <mutex>

namespace {
std::mutex g_mutex;
std::unique_ptr<RTC> g_instance;
}  // namespace

RTC& RTC::Instance() {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!g_instance) g_instance.reset(new RTC());
    return *g_instance;
}

void RTC::Destroy() {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_instance.reset();
}

bool RTC::Exists() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_instance != nullptr;
}
