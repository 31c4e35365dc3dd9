#pragma once
// How often this process's threads of one name have gone to sleep, whether they sleep now, and
// whether that sleep has a time-out, read from /proc/self/task: a test checks that an idle task
// blocks instead of polling.

#include <dirent.h>
#include <sys/syscall.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace thread_activity {

inline std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Calls f(task directory) for every thread named `name` (the first 15 characters).
template <typename F>
void ForEachThread(const std::string& name, F f) {
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) return;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        if (ReadLine(base + "/comm") == name.substr(0, 15)) f(base);
    }
    ::closedir(dir);
}

// The voluntary context switches of the threads named `name`, summed: each is one sleep.
inline std::uint64_t VoluntarySwitches(const std::string& name) {
    std::uint64_t total = 0;
    ForEachThread(name, [&total](const std::string& base) {
        std::ifstream in(base + "/status");
        std::string key;
        std::uint64_t value = 0;
        while (in >> key) {
            if (key == "voluntary_ctxt_switches:" && in >> value) total += value;
        }
    });
    return total;
}

// True when at least one thread has that name and every one of them is blocked ('S').
inline bool AllAsleep(const std::string& name) {
    int threads = 0;
    int asleep = 0;
    ForEachThread(name, [&](const std::string& base) {
        ++threads;
        const std::string stat = ReadLine(base + "/stat");
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S')
            ++asleep;
    });
    return threads > 0 && asleep == threads;
}

// True when at least one thread has that name and every one of them waits in a futex wait with
// no time-out (as a condition variable's wait without one does): only another thread wakes it.
inline bool AllBlockedWithoutTimeOut(const std::string& name) {
    int threads = 0;
    int untimed = 0;
    ForEachThread(name, [&](const std::string& base) {
        ++threads;
        // "<number> <arg0> ... <arg5> <sp> <pc>" while in a system call; the futex time-out is
        // its fourth argument.
        std::istringstream call(ReadLine(base + "/syscall"));
        long number = -1;
        std::string arg[4];
        if (call >> number >> arg[0] >> arg[1] >> arg[2] >> arg[3] && number == SYS_futex &&
            arg[3] == "0x0")
            ++untimed;
    });
    return threads > 0 && untimed == threads;
}

}  // namespace thread_activity
