#pragma once
// A stream socket (IPv4) of the console's socket layer. The handle may be read by a receiving
// thread while another thread shuts the socket down, so it is kept atomic; only the thread that
// owns the object closes it, after the receiving thread has left it.

#include <atomic>
#include <cstdint>

#include "Platform/Socket.h"
#include "Util/BString.h"

class Tcp {
public:
    using Handle = platform::Socket::Handle;
    static constexpr Handle kInvalid = platform::Socket::kInvalid;
    // Longest host text that Connect takes.
    static constexpr std::uint32_t kMaxHostChars = 87;

    Tcp() = default;
    explicit Tcp(Handle accepted) : handle_(accepted) {}
    virtual ~Tcp();
    Tcp(const Tcp&) = delete;
    Tcp& operator=(const Tcp&) = delete;

    bool Create();
    // Closes the socket and marks the handle invalid. No other thread may be using it.
    void Close();
    // Ends both directions: a thread blocked in Recv on the socket returns.
    void Shutdown();
    static void CloseSocket(Handle s);

    // No-delay is set to the opposite of `on`.
    bool SetDelay(bool on);
    bool SetKeepAlive(bool on);
    bool SetReuseAddress();
    // A send that cannot go on for ms milliseconds gives up (0: never).
    bool SetSendTimeout(std::uint32_t ms);

    // 0 on success, non-zero on failure; a host that does not resolve fails without an attempt.
    int Connect(std::uint16_t port, const char* host);
    bool Bind(std::uint16_t port);
    bool Listen();
    Handle Accept();

    long Recv(void* buffer, std::uint32_t n);
    // Sets the receive time-out, then receives; -1 when the option cannot be set, and
    // platform::Socket::kWouldBlock after a time-out.
    long RecvTimeout(void* buffer, std::uint32_t n, std::uint32_t ms);
    // Sends until all n bytes are gone; answers the count sent (less after a failure).
    long Send(const void* buffer, std::uint16_t n);

    // The first address of the name as dotted text, or the empty text.
    static void ResolveName(const char* name, BString& out);
    void GetPeerAddress(BString& out) const;

    Handle GetHandle() const { return handle_.load(); }
    bool IsValid() const { return handle_.load() != kInvalid; }
    // Takes a socket (closing any old one).
    void Attach(Handle s);
    // Gives the socket up without closing it; the handle becomes invalid.
    Handle Release() { return handle_.exchange(kInvalid); }

private:
    std::atomic<Handle> handle_{kInvalid};
};
