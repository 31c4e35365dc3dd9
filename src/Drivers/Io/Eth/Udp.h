#pragma once
// A datagram socket (IPv4) of the console's socket layer.

#include <atomic>
#include <cstdint>

#include "Platform/Socket.h"
#include "Util/BString.h"

class Udp {
public:
    using Handle = platform::Socket::Handle;
    static constexpr Handle kInvalid = platform::Socket::kInvalid;

    Udp() = default;
    virtual ~Udp();
    Udp(const Udp&) = delete;
    Udp& operator=(const Udp&) = delete;

    bool Create();
    bool Bind(std::uint16_t port);
    void Close();

    // The first address as dotted text; an unresolvable name gives the empty text and a report.
    static void ResolveName(BString& out, const char* name);
    // The byte count (0 on error) and the source's dotted address and port.
    long RecvFrom(void* buffer, std::uint32_t n, BString& address, std::uint16_t& port);
    bool SendTo(const void* buffer, std::uint32_t n, const char* address, std::uint16_t port);
    // "127.0.0.1", or the address of the machine's host name when it resolves; false when the
    // host name cannot be read.
    static bool GetLocalAddress(BString& out);

    Handle GetHandle() const { return handle_.load(); }
    bool IsValid() const { return handle_.load() != kInvalid; }
    // Gives the socket up without closing it; the handle becomes invalid.
    Handle Release() { return handle_.exchange(kInvalid); }
    // Takes a socket, closing any old one.
    void Adopt(Handle s) {
        Handle old = handle_.exchange(s);
        platform::Socket::Close(old);
    }

private:
    std::atomic<Handle> handle_{kInvalid};
};
