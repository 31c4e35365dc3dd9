#pragma once
// Brings the driver loader up and down: its Bridge "DrvLoader" (without loop-back) and the
// loader on it.

class DrvMain {
public:
    static void Start();
    static void Stop();
    static bool IsStarted();
};
