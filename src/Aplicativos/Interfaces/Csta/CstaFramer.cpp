/*
 * Decodes the CSTA port's frames, a two-octet length with the high octet first and then that many
 * octets, one received byte at a time, and queues outgoing frames in the same form. ReceiveByte
 * runs a three-state machine over state_, expected_ and count_. It collects the contents in
 * buffer_ and calls OnFrame once per complete frame. A gap of more than kPartialFrameMs inside a
 * partial frame restarts the machine at the length.
 */
#include "Aplicativos/Interfaces/Csta/CstaFramer.h"

#include <utility>

#include "Platform/TickCount.h"
#include "RTOS/DebugPrint.h"

CstaFramer::CstaFramer(Handle accepted, std::uint32_t capacity, std::string name,
                       std::size_t maxQueuedBytes, std::uint32_t socketSendBytes)
    : QueuedTcpClient(accepted, std::move(name), maxQueuedBytes, socketSendBytes, kSendTimeoutMs),
      capacity_(capacity),
      buffer_(capacity) {}

CstaFramer::~CstaFramer() {
    QueuedTcpClient::Stop();
}

void CstaFramer::ReceiveByte(std::uint8_t b) {
    const std::uint32_t now = platform::TickCount::Now();
    // Unsigned subtraction keeps the gap right across a tick counter wrap: last 0xFFFFFF00 and now
    // 0x100 give 0x200.
    if (state_ != kLengthHigh && now - lastByteTick_ > kPartialFrameMs) {
        state_ = kLengthHigh;
        expected_ = 0;
        count_ = 0;
    }
    lastByteTick_ = now;
    switch (state_) {
        case kLengthHigh:
            // A buffer that grew for a long frame goes back to its initial size.
            if (buffer_.size() > capacity_) {
                buffer_.resize(capacity_);
                buffer_.shrink_to_fit();
            }
            count_ = 0;
            expected_ = static_cast<std::uint32_t>(b) << 8;
            state_ = kLengthLow;
            break;
        case kLengthLow:
            expected_ += b;
            if (expected_ == 0) {
                state_ = kLengthHigh;  // no APDU is empty
                break;
            }
            // A length above capacity_ grows the buffer, and the next frame's first octet shrinks
            // it back. With a capacity of 8500, octets 0x23 0x28 make 9000, so the buffer grows to
            // 9000.
            if (expected_ > buffer_.size()) buffer_.resize(expected_);
            state_ = kContents;
            break;
        case kContents:
            buffer_[count_++] = b;
            if (count_ == expected_) {
                state_ = kLengthHigh;
                expected_ = 0;
                OnFrame(buffer_.data(), count_);
            }
            break;
    }
}

bool CstaFramer::SendFrame(const std::uint8_t* data, std::uint32_t length) {
    if (length > kMaxFrameBytes) {
        DebugPrintf("CstaFramer: APDU de %u octetos não cabe num quadro\n", length);
        return false;
    }
    std::vector<std::uint8_t> frame(length + 2);
    frame[0] = static_cast<std::uint8_t>(length >> 8);
    frame[1] = static_cast<std::uint8_t>(length & 0xFF);
    for (std::uint32_t i = 0; i < length; ++i)
        frame[i + 2] = data[i];
    return Enqueue(std::move(frame));
}
