#pragma once
// The HDLC-like link over a TCP connection (see HdlcFramer). TCP rules: the link comes up at the
// exchange's tenth keep-alive poll, error limits are 30 instead of 14, the send queue holds at
// most 100 messages (Send waits up to 10 s for room), and each received RR or REJ is followed by
// one extra C1 byte on the connection, which the exchange ignores. A connection that the exchange
// closed, or that failed, ends the link at once (the owner makes a new one); a connection that
// only falls silent ends it after 30 silent looks.

#include <cstdint>

#include "Drivers/Io/Eth/Tcp.h"
#include "Drivers/Io/Hdlc/HdlcFramer.h"

class HdlcFramerForTcp final : public HdlcFramer {
public:
    static constexpr std::uint16_t kErrorLimit = 30;
    static constexpr std::uint32_t kReceiveBytes = 1000;
    static constexpr std::uint32_t kReceiveTimeoutMs = 500;
    static constexpr int kErrorWaitMs = 200;
    static constexpr int kClosedWaitMs = 500;
    static constexpr std::uint32_t kWritePiece = 512;
    static constexpr int kWriteTries = 5;

    HdlcFramerForTcp(HdlcLinkOwner& owner, Tcp& socket);
    ~HdlcFramerForTcp() override;

protected:
    int ReadQuantum() override;
    bool WriteBytes(const std::uint8_t* bytes, std::uint32_t n) override;

private:
    Tcp& socket_;
    std::uint8_t buffer_[kReceiveBytes] = {};
};
