#pragma once
// The receiver of tool frames (see ToolFrame.h), one byte at a time:
//
//   state 0  waiting for 0x55 (any other byte is dropped)
//   state 1  length, low byte
//   state 2  length, high byte: 0 ends the frame with nothing; above the family's maximum the
//            frame is dropped (kOversize) and the receiver waits for the next 0x55
//   state 3  payload bytes, until the length is reached (kFrame)
//
// A 0x55 that arrives more than 500 ms after the previous byte always starts a new frame, so a
// tool that gave up half-way is heard again; any other late byte continues the frame under way.

#include <cstddef>
#include <cstdint>
#include <vector>

class ToolFrameReceiver {
public:
    static constexpr std::uint32_t kRestartAfterMs = 500;

    enum class Result {
        kNone,      // the byte was taken, no frame ends with it
        kFrame,     // a payload is complete: Payload()
        kEmpty,     // a frame of length 0 ended
        kOversize,  // the length is above the maximum: the frame is dropped
    };

    explicit ToolFrameReceiver(std::uint16_t maxPayload) : max_(maxPayload) {}

    Result Feed(std::uint8_t byte, std::uint32_t nowTick);

    // The payload of the frame that Feed reported complete; valid until the next Feed.
    const std::vector<std::uint8_t>& Payload() const { return payload_; }
    std::uint16_t Length() const { return length_; }
    // The payload bytes of the frame under way.
    std::size_t Received() const { return payload_.size(); }
    std::uint16_t MaxPayload() const { return max_; }
    int State() const { return state_; }

private:
    std::uint16_t max_;
    int state_ = 0;
    std::uint16_t length_ = 0;
    std::uint32_t lastTick_ = 0;
    bool seenByte_ = false;
    std::vector<std::uint8_t> payload_;
};
