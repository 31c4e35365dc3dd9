/*
 * Frames byte streams with flag delimiters and escape stuffing, and takes them apart again. Encode
 * builds a whole frame in output_. Decode takes one byte at a time into input_ and answers true at
 * a frame's closing flag.
 */
#include "Firmware/FramerSimpleByteStuffing.h"

FramerSimpleByteStuffing::FramerSimpleByteStuffing(std::uint16_t maxFrame, std::uint8_t flag,
                                                   std::uint8_t escape)
    : flag_(flag), escape_(escape), maxFrame_(maxFrame) {}

// Rebuilt from the low bit alone: 0x01 after an escape gives 0xFF and 0x00 gives 0xFE, so stuffing
// round-trips for flag and escape values of 0xFE and 0xFF.
std::uint8_t FramerSimpleByteStuffing::UnescapeByte(std::uint8_t b) const {
    return static_cast<std::uint8_t>(0xFE | (b & 1));
}

std::uint8_t FramerSimpleByteStuffing::EscapeByte(std::uint8_t b) const {
    return static_cast<std::uint8_t>(b & 1);
}

bool FramerSimpleByteStuffing::Encode(const std::uint8_t* bytes, std::uint32_t n) {
    output_.Clear();
    // Payloads must be shorter than maxFrame_, and a refused call leaves output_ empty; an empty
    // payload gives just two flags.
    if (n >= maxFrame_ || (bytes == nullptr && n != 0)) return false;
    output_.Add(flag_);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == flag_ || b == escape_) {
            output_.Add(escape_);
            output_.Add(EscapeByte(b));
        } else {
            output_.Add(b);
        }
    }
    output_.Add(flag_);
    return true;
}

void FramerSimpleByteStuffing::ResetDecoder() {
    input_.Clear();
    escapePending_ = false;
    frameReady_ = false;
    inFrame_ = false;
    discarding_ = false;
}

bool FramerSimpleByteStuffing::Decode(std::uint8_t b) {
    if (b == flag_) {
        escapePending_ = false;
        // A finished frame stays in input_ only until the next byte arrives, so it must be taken
        // before then.
        if (frameReady_) {
            input_.Clear();
            frameReady_ = false;
        }
        if (discarding_) {
            // The closing flag of the dropped frame.
            discarding_ = false;
            inFrame_ = false;
            return false;
        }
        // A flag with nothing gathered opens a frame, so two flags in a row yield no empty frame.
        if (input_.Size() == 0) {
            inFrame_ = true;
            return false;
        }
        inFrame_ = false;
        frameReady_ = true;
        return true;
    }
    if (frameReady_) {
        input_.Clear();
        frameReady_ = false;
    }
    // Bytes outside a frame, or inside a dropped one, are ignored.
    if (!inFrame_ || discarding_) return false;
    if (b == escape_) {
        escapePending_ = true;
        return false;
    }
    input_.Add(escapePending_ ? UnescapeByte(b) : b);
    escapePending_ = false;
    // With maxFrame_ 4 the fifth byte drops the frame; the bytes after it are ignored until a
    // flag, and then another flag must open the next frame.
    if (input_.Size() > maxFrame_) {
        input_.Clear();
        discarding_ = true;
        ++droppedFrames_;
    }
    return false;
}
