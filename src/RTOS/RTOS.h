#pragma once
// Operations on the calling thread.

#include <cstdint>

class RTOS {
public:
    // Relative priorities around normal (-2 lowest .. 2 highest) are recorded, not applied:
    // the console's threads all run at the process's normal priority here.
    static int GetCurrentPriority();
    static void SetCurrentPriority(int priority);
    static void Sleep(std::uint32_t ms);
};
