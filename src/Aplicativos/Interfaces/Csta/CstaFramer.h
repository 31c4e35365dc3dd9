#pragma once
// The CSTA connection's framing, on an accepted TCP socket: every APDU goes with its length in
// two octets, high octet first, and nothing else:
//
//     [ len hi | len lo | len octets of a BER-encoded ACSE or ROSE APDU ]
//
// A partial frame followed by a pause of more than 500 ms is dropped. A frame of length 0 is
// ignored. A send that fails (the peer stopped reading for kSendTimeoutMs, or went) leaves a
// partial frame on the stream, so the connection is shut down: its reader then ends.

#include <cstdint>
#include <vector>

#include "Drivers/Io/Eth/TcpClient.h"

class CstaFramer : public TcpClient {
public:
    static constexpr std::uint32_t kCapacity = 8500;
    static constexpr std::uint32_t kPartialFrameMs = 500;
    static constexpr std::uint32_t kSendTimeoutMs = 2000;
    static constexpr std::uint32_t kMaxFrameBytes = 65535;

    CstaFramer(Handle accepted, std::uint32_t capacity);

    // One frame: the length, then the octets, in one send. False when it was not sent (too
    // long for the framing, or the connection failed).
    bool SendFrame(const std::uint8_t* data, std::uint32_t length);

protected:
    void OnByte(std::uint8_t byte) override { ReceiveByte(byte); }
    virtual void OnFrame(const std::uint8_t* data, std::uint32_t length) = 0;
    void ReceiveByte(std::uint8_t byte);

private:
    enum State : std::uint8_t { kLengthHigh, kLengthLow, kContents };

    std::uint8_t state_ = kLengthHigh;
    std::uint32_t expected_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t lastByteTick_ = 0;
    std::uint32_t capacity_;
    std::vector<std::uint8_t> buffer_;
};
