#pragma once
// The program's main loop: the main thread waits for a stop signal (SIGINT, SIGTERM, SIGHUP) or
// for Quit from another thread. BlockSignals must run first in main, before any thread exists,
// so that every thread inherits the mask and the signals reach only the waiting main thread.

namespace platform {

class MainLoop {
public:
    // Blocks the stop signals in the calling thread (and so in every thread it creates), and
    // ignores SIGPIPE in the whole process.
    static void BlockSignals();
    // Waits until a stop signal arrives or Quit is called; answers the exit code (0).
    static int Run();
    // Ends Run from any thread. Safe to call when Run has already returned.
    static void Quit();
};

}  // namespace platform
