#pragma once
// Whether the console's kernel is running, for the layers below it (bridges and trace files do
// nothing while it is not). The kernel publishes its state here.

#include <atomic>

class KernelState {
public:
    static bool IsRunning() { return running_.load(std::memory_order_acquire); }
    static void SetRunning(bool running) { running_.store(running, std::memory_order_release); }

private:
    static inline std::atomic<bool> running_{false};
};
