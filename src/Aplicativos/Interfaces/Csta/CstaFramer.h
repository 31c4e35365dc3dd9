#pragma once
// The CSTA connection's framing, on an accepted TCP socket: every APDU goes with its length in
// two octets, high octet first, and nothing else:
//
//     [ len hi | len lo | len octets of a BER-encoded ACSE or ROSE APDU ]
//
// A partial frame followed by a pause of more than 500 ms is dropped. A frame of length 0 is
// ignored.
//
// Sending: SendFrame only queues the frame in the connection's own output queue
// (QueuedTcpClient), whose writer thread writes it; so no thread that sends (the CSTA router
// serving every client) ever waits on this connection's socket. A peer that does not read is cut
// off (QueuedTcpClient.h), a write that makes no progress for kSendTimeoutMs included.

#include <cstdint>
#include <string>
#include <vector>

#include "Drivers/Io/Eth/QueuedTcpClient.h"

class CstaFramer : public QueuedTcpClient {
public:
    static constexpr std::uint32_t kCapacity = 8500;
    static constexpr std::uint32_t kPartialFrameMs = 500;
    static constexpr std::uint32_t kSendTimeoutMs = 2000;
    static constexpr std::uint32_t kMaxFrameBytes = 65535;

    // `name` names the connection in the log lines of its output queue.
    CstaFramer(Handle accepted, std::uint32_t capacity, std::string name = "CstaFramer",
               std::size_t maxQueuedBytes = kMaxQueuedBytes,
               std::uint32_t socketSendBytes = kSocketSendBytes);
    ~CstaFramer() override;

    // One frame: the length, then the octets, queued as one piece. False when it was not queued
    // (too long for the framing, the connection failed, or its queue overflowed).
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
