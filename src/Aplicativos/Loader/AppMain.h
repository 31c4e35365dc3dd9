#pragma once
// Brings the application loader up and down: its Bridge "AppLoader/Programação" (without
// loop-back) and the loader on it.

class AppMain {
public:
    static void Start();
    static void Stop();
    static bool IsStarted();
};
