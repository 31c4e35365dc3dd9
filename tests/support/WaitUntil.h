#pragma once
// Waits for what another thread makes true (a server that polls on its own thread), looking
// every millisecond, until a generous time-out.

#include <chrono>
#include <cstdint>
#include <thread>

#include "Util/PendingConnections.h"

template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Connections a server has taken in so far, by its places: those holding one, those closed for
// a newcomer and those refused (as long as none has left by itself).
inline std::uint64_t Admitted(const PendingConnections& places) {
    return places.Count() + places.Evicted() + places.Refused();
}
