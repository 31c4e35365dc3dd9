#pragma once
// One peer address of a UdpServer. The server's thread receives each datagram once into its
// buffer and hands it, whole and with its source port, to OnDatagram of the peer's client, which
// handles it there: no copy, no other thread, no wait. Answers go back through the server's
// socket to the port the caller names (the source port of the request being answered).
//
// A client that has heard nothing for its idle time-out has expired: the server drops it when
// the next datagram arrives, and that peer's next datagram makes a new client.

#include <atomic>
#include <cstdint>

#include "Util/BString.h"

class UdpServer;

class UdpClient {
public:
    static constexpr std::uint32_t kMaxAddressChars = 79;
    static constexpr std::uint32_t kNoIdleTimeout = 0xFFFFFFFFu;

    UdpClient(const char* peerAddress, UdpServer* server, std::uint32_t idleTimeoutMs);
    virtual ~UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    // One datagram from `port` (the server's thread). The bytes live until the call returns.
    void Deliver(const std::uint8_t* data, std::uint32_t n, std::uint16_t port);
    // To the source port of the peer's last datagram, through the server's socket.
    bool Send(const void* buffer, std::uint32_t n);
    // To a given port of the same peer.
    bool SendTo(const void* buffer, std::uint32_t n, std::uint16_t port);

    const BString& PeerAddress() const { return peerAddress_; }
    std::uint16_t PeerPort() const { return peerPort_.load(); }
    UdpServer* Server() const { return server_; }
    // Silent for its idle time-out by `nowTick` (the RTOS clock's milliseconds).
    bool HasExpired(std::uint32_t nowTick) const;

protected:
    virtual void OnDatagram(const std::uint8_t* data, std::uint32_t n, std::uint16_t port) = 0;

private:
    BString peerAddress_;
    std::atomic<std::uint16_t> peerPort_{0};
    UdpServer* server_;
    const std::uint32_t idleTimeout_;
    std::atomic<std::uint32_t> lastHeard_;
};
