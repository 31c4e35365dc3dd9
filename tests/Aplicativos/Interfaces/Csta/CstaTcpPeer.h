#pragma once
// A CSTA client's end of a TCP connection for the server tests: frames out, frames in (two
// length octets, high first), with time-outs.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Socket.h"
#include "support/FreePort.h"

namespace csta_test {

class TcpPeer {
public:
    using Bytes = std::vector<std::uint8_t>;

    TcpPeer() = default;
    ~TcpPeer() { Close(); }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    // `receiveBytes` bounds the kernel's receive buffer (0: the system's), as a peer that
    // reads little would.
    bool Connect(std::uint16_t port, std::uint32_t receiveBytes = 0) {
        s_ = platform::Socket::CreateTcp();
        if (s_ == platform::Socket::kInvalid) return false;
        if (receiveBytes != 0) platform::Socket::SetReceiveBuffer(s_, receiveBytes);
        return platform::Socket::Connect(s_, "127.0.0.1", port) ==
               platform::Socket::ConnectResult::kConnected;
    }
    void Close() { platform::Socket::Close(s_); }
    // Ends the connection but keeps the handle: a thread still sending on it fails at once, and
    // the handle can be closed once that thread is done.
    void Shutdown() { platform::Socket::Shutdown(s_); }
    // This end's port, by which the server's log lines name the connection.
    std::uint16_t LocalPort() const { return platform::Socket::LocalPort(s_); }
    bool SendRaw(const Bytes& b) {
        return platform::Socket::Send(s_, b.data(), b.size()) == static_cast<long>(b.size());
    }
    bool SendFrame(const Bytes& apdu) {
        Bytes f = {static_cast<std::uint8_t>(apdu.size() >> 8),
                   static_cast<std::uint8_t>(apdu.size() & 0xFF)};
        f.insert(f.end(), apdu.begin(), apdu.end());
        return SendRaw(f);
    }
    // The next frame's APDU; none after the time-out or when the server closed.
    std::optional<Bytes> ReadFrame(std::uint32_t timeoutMs = 10000) {
        Bytes head;
        if (!ReadExactly(2, head, timeoutMs)) return std::nullopt;
        Bytes apdu;
        if (!ReadExactly((head[0] << 8) | head[1], apdu, timeoutMs)) return std::nullopt;
        return apdu;
    }
    // True when the server closed the connection within the time.
    bool WaitClosed(std::uint32_t timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::uint8_t b[256];
        while (std::chrono::steady_clock::now() < end) {
            platform::Socket::SetReceiveTimeout(s_, 200);
            const long r = platform::Socket::Recv(s_, b, sizeof b);
            if (r == 0 || r == platform::Socket::kFailed) return true;
        }
        return false;
    }

private:
    bool ReadExactly(std::size_t n, Bytes& out, std::uint32_t timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        out.clear();
        while (out.size() < n) {
            if (std::chrono::steady_clock::now() > end) return false;
            platform::Socket::SetReceiveTimeout(s_, 200);
            std::uint8_t b[4096];
            const std::size_t want = std::min(sizeof b, n - out.size());
            const long r = platform::Socket::Recv(s_, b, want);
            if (r == 0 || r == platform::Socket::kFailed) return false;
            if (r > 0) out.insert(out.end(), b, b + r);
        }
        return true;
    }

    platform::Socket::Handle s_ = platform::Socket::kInvalid;
};

// A port nobody listens on now, below the ephemeral range.
inline std::uint16_t FreePort(std::uint16_t atLeast = 0) {
    return test_support::FreePort(atLeast);
}

}  // namespace csta_test
