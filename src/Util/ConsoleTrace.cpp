/*
 * Keeps a mutex-guarded list of open traces, newest last, and saves the sample under that same
 * lock, so Withdraw cannot remove the trace mid-copy.
 */
#include "Util/ConsoleTrace.h"

#include <algorithm>

#include "Util/Trace.h"

std::mutex ConsoleTrace::mutex_;
std::vector<Trace*> ConsoleTrace::open_;

void ConsoleTrace::Register(Trace* trace) {
    if (trace == nullptr) return;
    std::lock_guard<std::mutex> guard(mutex_);
    // Removing first means a trace registered again appears only once and moves to the newest
    // place.
    open_.erase(std::remove(open_.begin(), open_.end(), trace), open_.end());
    open_.push_back(trace);
}

void ConsoleTrace::Withdraw(Trace* trace) {
    std::lock_guard<std::mutex> guard(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), trace), open_.end());
}

bool ConsoleTrace::IsOpen() {
    std::lock_guard<std::mutex> guard(mutex_);
    return !open_.empty();
}

bool ConsoleTrace::SaveSample(std::string& samplePath) {
    std::lock_guard<std::mutex> guard(mutex_);
    samplePath.clear();
    if (open_.empty()) return false;
    if (open_.back()->SaveSample(samplePath)) return true;
    samplePath.clear();
    return false;
}
