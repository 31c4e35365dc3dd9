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
// (ClientOutputQueue, at most kMaxQueuedBytes), whose writer thread writes it; so no thread that
// sends (the CSTA router serving every client) ever waits on this connection's socket. A peer
// that does not read what it is sent is shut down, and its reader then ends: when its queue
// passes the bound (with a log line naming the connection), or when a write makes no progress
// for kSendTimeoutMs (a partial frame is left on the stream).

#include <cstdint>
#include <string>
#include <vector>

#include "Drivers/Io/Eth/ClientOutputQueue.h"
#include "Drivers/Io/Eth/TcpClient.h"

class CstaFramer : public TcpClient {
public:
    static constexpr std::uint32_t kCapacity = 8500;
    static constexpr std::uint32_t kPartialFrameMs = 500;
    static constexpr std::uint32_t kSendTimeoutMs = 2000;
    static constexpr std::uint32_t kMaxFrameBytes = 65535;
    // Octets a connection may have waiting to be written before it is taken as not reading.
    static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
    // The kernel's send buffer of the connection: without a bound of its own it would grow to
    // megabytes for a peer that does not read, ahead of the output queue and its bound.
    static constexpr std::uint32_t kSocketSendBytes = 64 * 1024;

    // `name` names the connection in the log lines of its output queue.
    CstaFramer(Handle accepted, std::uint32_t capacity, std::string name = "CstaFramer",
               std::size_t maxQueuedBytes = kMaxQueuedBytes,
               std::uint32_t socketSendBytes = kSocketSendBytes);
    ~CstaFramer() override;

    // One frame: the length, then the octets, queued as one piece. False when it was not queued
    // (too long for the framing, the connection failed, or its queue overflowed).
    bool SendFrame(const std::uint8_t* data, std::uint32_t length);
    // Shuts the socket down, ends the reader, then the writer.
    int Stop() override;

    const ClientOutputQueue& Output() const { return output_; }

protected:
    void OnByte(std::uint8_t byte) override { ReceiveByte(byte); }
    virtual void OnFrame(const std::uint8_t* data, std::uint32_t length) = 0;
    void ReceiveByte(std::uint8_t byte);

private:
    bool WriteFrame(const std::uint8_t* data, std::size_t n);

    enum State : std::uint8_t { kLengthHigh, kLengthLow, kContents };

    std::uint8_t state_ = kLengthHigh;
    std::uint32_t expected_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t lastByteTick_ = 0;
    std::uint32_t capacity_;
    std::vector<std::uint8_t> buffer_;
    ClientOutputQueue output_;
};
