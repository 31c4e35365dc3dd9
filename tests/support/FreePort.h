#pragma once
// A port for a server under test to listen on, picked below the kernel's ephemeral range.
//
// A port taken by binding to 0 and closed again comes from the ephemeral range, where every
// outgoing connection of every test running beside this one takes its local port: a test that
// opens hundreds of connections can take it before the server binds it. Below that range only
// explicit binds compete, so the port is picked at random there (never twice in one process) and
// checked free; when the range leaves no room below it, the kernel's choice is taken instead.

#include <cstdint>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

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
                if (!picked.insert(port).second) continue;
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
