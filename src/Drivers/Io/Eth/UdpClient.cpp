/*
 * Keeps one peer's address, the source port of its last datagram and when it was last heard. The
 * server's thread calls Deliver, which records port and time before handing the datagram to the
 * subclass, and answers leave through the server's socket.
 */
#include "Drivers/Io/Eth/UdpClient.h"

#include <cstring>

#include "Drivers/Io/Eth/UdpServer.h"
#include "RTOS/Clock.h"

UdpClient::UdpClient(const char* peerAddress, UdpServer* server, std::uint32_t idleTimeoutMs)
    : server_(server), idleTimeout_(idleTimeoutMs), lastHeard_(Clock::Tick()) {
    if (peerAddress != nullptr) {
        const std::size_t n = ::strnlen(peerAddress, kMaxAddressChars);
        peerAddress_ = BString(peerAddress, n);
    }
}

UdpClient::~UdpClient() = default;

void UdpClient::Deliver(const std::uint8_t* data, std::uint32_t n, std::uint16_t port) {
    peerPort_.store(port);
    lastHeard_.store(Clock::Tick());
    OnDatagram(data, n, port);
}

bool UdpClient::HasExpired(std::uint32_t nowTick) const {
    if (idleTimeout_ == kNoIdleTimeout) return false;
    // The unsigned subtraction stays right across the tick's wrap: last heard 0xFFFFFF00 and now
    // 0x100 give 0x200, that is 512 ms.
    return nowTick - lastHeard_.load() >= idleTimeout_;
}

bool UdpClient::Send(const void* buffer, std::uint32_t n) {
    return SendTo(buffer, n, peerPort_.load());
}

bool UdpClient::SendTo(const void* buffer, std::uint32_t n, std::uint16_t port) {
    if (server_ == nullptr) return false;
    return server_->SendTo(buffer, n, peerAddress_.c_str(), port);
}
