/*
 * The priority is kept in thread-local storage, so each thread reads back only what it set itself;
 * an out-of-range value becomes 0.
 */
#include "RTOS/RTOS.h"

#include <chrono>
#include <thread>

namespace {
thread_local int t_priority = 0;
}

int RTOS::GetCurrentPriority() {
    return t_priority;
}

void RTOS::SetCurrentPriority(int priority) {
    t_priority = (priority >= -2 && priority <= 2) ? priority : 0;
}

void RTOS::Sleep(std::uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}
