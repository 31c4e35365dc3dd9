#pragma once
// The console's own trace: the exchange link's trace while it is open. An alarm mail attaches a
// copy of its current hour file ("Amostra.log" in the trace's directory).
//
// The link registers its trace when it opens it and withdraws it before deleting it; with more
// than one open (several bridges), the one opened last stands for the console. Thread-safe:
// Withdraw waits for a sample being saved from that trace, so a trace is never deleted under it.

#include <mutex>
#include <string>
#include <vector>

class Trace;

class ConsoleTrace {
public:
    static void Register(Trace* trace);
    static void Withdraw(Trace* trace);
    static bool IsOpen();
    // Copies the current hour file of the console's trace; false (and no path) when no trace is
    // open or the copy cannot be made.
    static bool SaveSample(std::string& samplePath);

private:
    static std::mutex mutex_;
    static std::vector<Trace*> open_;  // oldest first
};
