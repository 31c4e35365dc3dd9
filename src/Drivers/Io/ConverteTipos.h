#pragma once
// The bridge's message compression: a bit-level prefix code for middleware payloads, which are
// mostly small 16- and 32-bit values and runs of equal bytes, words or double words.
//
// Bits are written least significant first, filling each output byte from bit 0 upward. Codes
// (prefix bits in sending order, then the fields):
//
//   prefix       fields                    expands to
//   0            7 bits v                  v                       (0x00..0x7F)
//   1 1          8 bits v                  v 00
//   1 0 1        7 bits v                  v | 0x80
//   1 0 0 1      8 bits v                  v 00 00 00
//   1 0 0 0 1    4 bits c, 8 bits v        v repeated c + 3 times  (3..18)
//   1 0 0 0 0 1  4 bits c, a, b            a b repeated c + 2 times (2..17)
//   1 0 0 0 0 0  4 bits c, 4 bytes         the 4 bytes repeated c + 2 times (2..17)
//
// The packed form always has an even length: after the last code, when bits are pending or the
// length is odd, one 1 bit, zero bits up to the byte boundary and, when still odd, a 0 byte.
// The 1 bit starts a code that the fill can never complete, so the expander stops there.
//
// Example: the word 0x0005 (bytes 05 00) packs to 17 04.

#include <cstdint>

#include "Util/CByte.h"

class ConverteTipos {
public:
    // The expander stops at this many bytes: more than any message of the middleware holds.
    static constexpr std::uint32_t kMaxExpandedBytes = 2u * 65535u;

    // Compresses words x 2 bytes into Packed().
    void Compress(const std::uint8_t* bytes, std::uint32_t words);
    // Expands n packed bytes into Unpacked(); stops quietly at the end of the input. False when
    // the result would pass kMaxExpandedBytes (what fits is kept).
    bool Expand(const std::uint8_t* bytes, std::uint32_t n);

    const CByte& Packed() const { return packed_; }
    const CByte& Unpacked() const { return unpacked_; }

private:
    void PutBits(std::uint32_t value, int bits);
    void FinishPacked();
    // Takes `bits` bits into value; false at the end of the input.
    bool GetBits(const std::uint8_t* bytes, std::uint32_t n, int bits, std::uint32_t& value);
    bool Emit(std::uint8_t byte);

    CByte packed_;
    CByte unpacked_;
    std::uint8_t bitBuffer_ = 0;
    std::uint16_t bitCount_ = 0;
    std::uint32_t readPos_ = 0;
    std::uint8_t readByte_ = 0;
    std::uint8_t readUsed_ = 8;
};
