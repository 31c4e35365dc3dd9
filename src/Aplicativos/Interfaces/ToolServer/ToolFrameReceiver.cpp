/*
 * Runs the four-state frame receiver one byte at a time. It keeps the length and payload of the
 * frame under way, and the tick of the last byte, which decides whether a late start byte restarts
 * the frame.
 */
#include "Aplicativos/Interfaces/ToolServer/ToolFrameReceiver.h"

#include "Aplicativos/Interfaces/ToolServer/ToolFrame.h"
#include "RTOS/Clock.h"

ToolFrameReceiver::Result ToolFrameReceiver::Feed(std::uint8_t byte, std::uint32_t nowTick) {
    // Only a late start byte resets the receiver. It then goes through case 0 like any start byte
    // and moves to state 1 at once.
    if (state_ != 0 && seenByte_ && Clock::ExpiredAt(lastTick_, nowTick, kRestartAfterMs) &&
        byte == ToolFrame::kStart) {
        state_ = 0;
    }
    lastTick_ = nowTick;
    seenByte_ = true;
    switch (state_) {
        case 0:
            if (byte == ToolFrame::kStart) state_ = 1;
            return Result::kNone;
        case 1:
            length_ = byte;
            state_ = 2;
            return Result::kNone;
        case 2:
            length_ = static_cast<std::uint16_t>(length_ | (byte << 8));
            // The payload is cleared here rather than at the start byte, so the byte count of an
            // abandoned frame stays readable until the new length is complete.
            payload_.clear();
            if (length_ == 0) {
                state_ = 0;
                return Result::kEmpty;
            }
            if (length_ > max_) {
                state_ = 0;
                return Result::kOversize;
            }
            payload_.reserve(length_);
            state_ = 3;
            return Result::kNone;
        default:
            payload_.push_back(byte);
            if (payload_.size() < length_) return Result::kNone;
            state_ = 0;
            return Result::kFrame;
    }
}
