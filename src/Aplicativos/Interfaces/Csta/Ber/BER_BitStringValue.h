#pragma once
// The bits of a BIT STRING: bit i is bit (7 - i mod 8) of octet i / 8, the most significant bit
// of the first octet being bit 0.
//
// Contents: the unused-bits octet (0 to 7, the bits left over at the end of the last octet), then
// the octets (14 flags with flags 0 and 13 set -> 02 80 04). The decoder also takes the
// constructed form that some peers send: an indefinite length, then segments of identifier,
// length, unused-bits octet and octets, then the end-of-contents octets 00 00.

#include <cstdint>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class BER_BitStringValue {
public:
    // Octets a value without an array of its own accepts when decoding.
    static constexpr std::uint32_t kDefaultCapacity = 8;

    // A fresh array of (count - 1) / 8 + 1 octets holding the flags, bit i from flags[i].
    void Set(const bool* flags, std::uint32_t count);
    // False for a bit beyond the octets held.
    bool Bit(std::uint32_t i) const;
    // Sets or clears bit i when its octet exists.
    void SetBit(std::uint32_t i, bool value);

    std::uint32_t ByteCount() const { return byteCount_; }
    std::uint32_t UnusedBits() const { return unusedBits_; }
    std::uint32_t Capacity() const { return static_cast<std::uint32_t>(bytes_.size()); }
    const std::uint8_t* Bytes() const { return bytes_.data(); }

private:
    friend void Decode(BER_BitStringValue& value, BER_Buffer& buffer);

    std::vector<std::uint8_t> bytes_;  // capacity octets, the first byteCount_ in use
    std::uint32_t unusedBits_ = 0;
    std::uint32_t byteCount_ = 0;
};

// Contents and length alone. Contents whose unused-bits octet is above 7, or that hold more
// octets than the value's capacity, are skipped and the value keeps what it held.
void Encode(BER_Buffer& buffer, const BER_BitStringValue& value);
void Decode(BER_BitStringValue& value, BER_Buffer& buffer);
