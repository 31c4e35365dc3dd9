#pragma once
// How often this process's threads of one name have gone to sleep, and whether they sleep now,
// read from /proc/self/task: a test checks that an idle task blocks instead of polling.

#include <dirent.h>

#include <cstdint>
#include <fstream>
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

}  // namespace thread_activity
