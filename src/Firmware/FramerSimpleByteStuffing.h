#pragma once
// Generic flag-and-escape framer with a limit on the frame body.
//
//   frame:  FLAG  stuffed body  FLAG
//   inside the body FLAG and ESC are sent as ESC followed by EscapeByte(b); the receiver turns
//   ESC x back into UnescapeByte(x). With the link's values (flag 0xFF, escape 0xFE):
//     FF -> FE 01      FE -> FE 00      (only the low bit after the escape counts)
//
// Every frame has its own opening and closing flag: a flag that closes one frame does not open
// the next, bytes between a closing flag and the next flag are ignored, and runs of flags make
// no empty frames. A body that grows beyond the limit is dropped whole: the decoder skips
// everything up to and including the next flag (the dropped frame's closing flag) and delivers
// nothing of it.

#include <cstdint>

#include "Util/CByte.h"

class FramerSimpleByteStuffing {
public:
    FramerSimpleByteStuffing(std::uint16_t maxFrame, std::uint8_t flag, std::uint8_t escape);
    virtual ~FramerSimpleByteStuffing() = default;

    // The byte that an escaped b stands for: the escape with the low bit of b.
    virtual std::uint8_t UnescapeByte(std::uint8_t b) const;
    // The byte sent after the escape for b: the low bit of b.
    virtual std::uint8_t EscapeByte(std::uint8_t b) const;

    // Encodes one message into Output(). False, with Output() empty, when the message holds
    // maxFrame bytes or more.
    bool Encode(const std::uint8_t* bytes, std::uint32_t n);
    // Takes one received byte; true when it completed a frame, which stays in Input() until the
    // next call.
    bool Decode(std::uint8_t b);

    const CByte& Output() const { return output_; }
    const CByte& Input() const { return input_; }
    std::uint16_t MaxFrame() const { return maxFrame_; }
    // Oversized frames dropped by the decoder so far.
    std::uint32_t DroppedFrames() const { return droppedFrames_; }
    // Forgets any partial frame.
    void ResetDecoder();

private:
    CByte output_;
    CByte input_;
    std::uint8_t flag_;
    std::uint8_t escape_;
    std::uint16_t maxFrame_;
    bool escapePending_ = false;
    bool frameReady_ = false;
    bool inFrame_ = false;
    bool discarding_ = false;
    std::uint32_t droppedFrames_ = 0;
};
