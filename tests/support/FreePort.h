#pragma once
// A port for a server under test to listen on, picked below the kernel's ephemeral range.
//
// A port taken by binding to 0 and closed again comes from the ephemeral range, where every
// outgoing connection of every test running beside this one takes its local port: a test that
// opens hundreds of connections can take it before the server binds it. Below that range only
// explicit binds compete, so the port is picked at random there and checked free; when the range
// leaves no room below it, the kernel's choice is taken instead.
//
// Every test process on the machine (these tests and the Python peers alike) claims the ports it
// picks by locking a file named after the port in one shared directory. The lock lasts as long as
// the process, so two tests running side by side never pick the same port, however long one of
// them waits before binding it.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "Platform/Socket.h"

namespace test_support {

constexpr std::uint16_t kPickFloor = 10000;
constexpr std::uint16_t kPickRoom = 2000;

inline std::uint16_t EphemeralLow() {
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned low = 32768;
    if (!(in >> low) || low > 65535) low = 32768;
    return static_cast<std::uint16_t>(low);
}

inline bool Bindable(std::uint16_t port) {
    platform::Socket::Handle s = platform::Socket::CreateTcp();
    const bool ok = platform::Socket::Bind(s, platform::Socket::kLoopback, port);
    platform::Socket::Close(s);
    return ok;
}

// Claims the port against the other test processes' picks; the claim is never given back.
inline bool Claim(std::uint16_t port) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvo-test-ports";
    ::mkdir(dir.c_str(), 0777);
    const int fd =
        ::open((dir + "/" + std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return true;  // no shared directory: the check that the port is free has to do
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true;
}

// A port nothing holds now, at least `atLeast`.
inline std::uint16_t FreePort(std::uint16_t atLeast = 0) {
    static std::mutex lock;
    static std::set<std::uint16_t> picked;
    static std::mt19937 random{std::random_device{}()};
    const std::uint16_t low = EphemeralLow();
    const std::uint16_t floor = atLeast > kPickFloor ? atLeast : kPickFloor;
    if (low > floor && low - floor >= kPickRoom) {
        std::uniform_int_distribution<int> pick(floor, low - 1);
        for (int i = 0; i < 1000; ++i) {
            std::uint16_t port = 0;
            {
                std::lock_guard<std::mutex> guard(lock);
                port = static_cast<std::uint16_t>(pick(random));
                if (!picked.insert(port).second || !Claim(port)) continue;
            }
            if (Bindable(port)) return port;
        }
    }
    for (int i = 0; i < 100; ++i) {
        platform::Socket::Handle s = platform::Socket::CreateTcp();
        platform::Socket::Bind(s, platform::Socket::kLoopback, 0);
        const std::uint16_t port = platform::Socket::LocalPort(s);
        platform::Socket::Close(s);
        if (port >= atLeast) return port;
    }
    return 0;
}

}  // namespace test_support
