#pragma once
// The task that consumes one peer's datagrams for a UdpServer. The server's thread pushes each
// datagram's bytes into a 1024-byte ring; the client's thread hands them to OnByte in order.
// When a write makes the ring's write position reach its read position the ring has overflowed:
// every unread byte (the one just written included) is lost, and OnOverflow is called once for
// that overflow. The ring keeps where each datagram ends and the port it came from: before a
// datagram's bytes reach OnByte the client hears OnDatagramBegin with its source port, after them
// OnDatagramEnd, so that a receiver can tell one datagram from the next (the bytes of a datagram
// cut short by an overflow make a shorter datagram). A client that hears nothing for its idle
// time-out ends; its server then drops it, and the peer's next datagram makes a new client.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "RTOS/Semaforo.h"
#include "RTOS/Task.h"
#include "Util/BString.h"

class UdpServer;

class UdpClient : public Task {
public:
    static constexpr std::uint32_t kRingBytes = 1024;
    static constexpr std::uint32_t kMaxAddressChars = 79;
    static constexpr std::uint32_t kNoIdleTimeout = 0xFFFFFFFFu;

    UdpClient(const char* peerAddress, UdpServer* server, std::uint32_t idleTimeoutMs);
    ~UdpClient() override;

    // Stores the bytes of one datagram from `port` and posts the data signal once (the server's
    // thread).
    void Push(const std::uint8_t* data, std::uint32_t n, std::uint16_t port = 0);
    // To the peer's address and the source port of its last datagram, through the server's
    // socket.
    bool Send(const void* buffer, std::uint32_t n);
    // To another port of the same peer.
    bool SendTo(const void* buffer, std::uint32_t n, std::uint16_t port);

    const BString& PeerAddress() const { return peerAddress_; }
    std::uint16_t PeerPort() const { return peerPort_.load(); }
    void SetPeerPort(std::uint16_t port) { peerPort_.store(port); }
    UdpServer* Server() const { return server_; }
    int Stop() override;

    int OnQuantum() override;

protected:
    virtual void OnByte(std::uint8_t byte) = 0;
    virtual void OnOverflow() = 0;
    // Around the bytes of each datagram, on the client's thread.
    virtual void OnDatagramBegin(std::uint16_t /*port*/) {}
    virtual void OnDatagramEnd() {}

private:
    // The bytes of one datagram held in the ring, and where it came from.
    struct Datagram {
        std::uint32_t bytes;
        std::uint16_t port;
    };

    BString peerAddress_;
    std::atomic<std::uint16_t> peerPort_{0};
    UdpServer* server_;
    Semaforo dataSignal_;
    std::uint32_t idleTimeout_;
    std::mutex ringLock_;
    std::array<std::uint8_t, kRingBytes> ring_{};
    std::uint32_t writePos_ = 0;
    std::uint32_t readPos_ = 0;
    std::deque<Datagram> datagrams_;  // at most kRingBytes: each holds a byte at least
};
