#include "Drivers/Io/Eth/UdpClient.h"

#include <cstring>

#include "Drivers/Io/Eth/UdpServer.h"
#include "RTOS/Erro.h"

namespace {
constexpr std::uint32_t kMaxSignal = 65535;
}

UdpClient::UdpClient(const char* peerAddress, UdpServer* server, std::uint32_t idleTimeoutMs)
    : Task("Cliente Udp", 0, false), server_(server), idleTimeout_(idleTimeoutMs) {
    if (peerAddress != nullptr) {
        const std::size_t n = ::strnlen(peerAddress, kMaxAddressChars);
        peerAddress_ = BString(peerAddress, n);
    }
    dataSignal_.Create(0, kMaxSignal);
}

UdpClient::~UdpClient() {
    Stop();
}

int UdpClient::Stop() {
    dataSignal_.Release(true);
    return Task::Stop();
}

void UdpClient::Push(const std::uint8_t* data, std::uint32_t n, std::uint16_t port) {
    std::uint32_t overflows = 0;
    {
        std::lock_guard<std::mutex> guard(ringLock_);
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            ring_[writePos_] = data[i];
            writePos_ = (writePos_ + 1) % kRingBytes;
            ++kept;
            if (writePos_ == readPos_) {
                // Every unread byte is lost, and with them the datagrams they belonged to.
                ++overflows;
                datagrams_.clear();
                kept = 0;
            }
        }
        if (kept > 0) datagrams_.push_back({kept, port});
    }
    for (std::uint32_t i = 0; i < overflows; ++i) {
        Erro(100, "Estorou buffer de recepção Udp");
        OnOverflow();
    }
    dataSignal_.Post(1);
}

bool UdpClient::Send(const void* buffer, std::uint32_t n) {
    return SendTo(buffer, n, peerPort_.load());
}

bool UdpClient::SendTo(const void* buffer, std::uint32_t n, std::uint16_t port) {
    if (server_ == nullptr) return false;
    return server_->SendTo(buffer, n, peerAddress_.c_str(), port);
}

int UdpClient::OnQuantum() {
    if (dataSignal_.Pend(idleTimeout_) == 0) return kEnd;
    std::array<std::uint8_t, kRingBytes> taken;
    std::deque<Datagram> datagrams;
    std::uint32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(ringLock_);
        while (readPos_ != writePos_) {
            taken[count++] = ring_[readPos_];
            readPos_ = (readPos_ + 1) % kRingBytes;
        }
        datagrams.swap(datagrams_);
    }
    std::uint32_t at = 0;
    for (const Datagram& d : datagrams) {
        OnDatagramBegin(d.port);
        for (std::uint32_t i = 0; i < d.bytes && at < count; ++i)
            OnByte(taken[at++]);
        OnDatagramEnd();
    }
    return 0;
}
