#pragma once
// How the layers below the kernel reach it: ask it to shut down, and report the exchange link's
// state to the console program. The kernel registers itself while it exists.

#include <cstdint>
#include <functional>
#include <string>

#include "Util/ConsoleAppInterface.h"

class KernelControl {
public:
    static void Register(std::function<void()> shutDown, ConsoleAppInterface* console);
    static void Unregister();
    // Asks the kernel to shut down; false when there is no kernel.
    static bool ShutDown();
    static void SetLinkStatus(bool pabxUp);
    static void RepeatLinkStatus(std::uint32_t periodMs);
    // Why the console stops when it stops on its own (a port it could not bind); the last report
    // to the manager carries it. Empty for an orderly stop.
    static void SetStopReason(const std::string& reason);
    static std::string StopReason();
};
