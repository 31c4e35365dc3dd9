/*
 * Holds a BIT STRING's bits in an octet array with a count of octets in use and of unused trailing
 * bits, and moves them to and from BER contents. Set builds a fresh array sized to the flags;
 * Decode fills the existing array up to its capacity, accepting the primitive and the segmented
 * constructed forms.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_BitStringValue.h"

#include <algorithm>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"

namespace {
constexpr std::uint32_t kMaxUnusedBits = 7;
}

void BER_BitStringValue::Set(const bool* flags, std::uint32_t count) {
    // E.g. count 14 gives 2 octets and 2 unused bits; count 0 gives no octets and 0 unused bits.
    byteCount_ = count == 0 ? 0 : (count - 1) / 8 + 1;
    bytes_.assign(byteCount_, 0);
    unusedBits_ = 8 * byteCount_ - count;
    // The array is zeroed first, so only true flags need a write.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (flags[i]) SetBit(i, true);
    }
}

bool BER_BitStringValue::Bit(std::uint32_t i) const {
    // Bounded by the octets in use, not the capacity.
    if (i / 8 >= byteCount_) return false;
    return (bytes_[i / 8] >> (7 - i % 8)) & 1;
}

void BER_BitStringValue::SetBit(std::uint32_t i, bool value) {
    if (i / 8 >= byteCount_) return;
    const auto mask = static_cast<std::uint8_t>(0x80 >> (i % 8));
    if (value)
        bytes_[i / 8] |= mask;
    else
        bytes_[i / 8] &= static_cast<std::uint8_t>(~mask);
}

void Encode(BER_Buffer& buffer, const BER_BitStringValue& value) {
    // Fields go in last first: octets, unused-bits octet, then a length counting that octet too,
    // so they read length, unused bits, octets.
    buffer.Reserve(value.ByteCount() + 1);
    buffer.PutBytes(value.Bytes(), value.ByteCount());
    buffer.PutByte(static_cast<std::uint8_t>(value.UnusedBits()));
    BER_EncodeLength(buffer, value.ByteCount() + 1);
}

void Decode(BER_BitStringValue& value, BER_Buffer& buffer) {
    // A value never set gets room for 8 octets; one already holding an array keeps its size as the
    // limit.
    if (value.bytes_.empty()) value.bytes_.assign(BER_BitStringValue::kDefaultCapacity, 0);
    bool indefinite = false;
    std::uint32_t length;
    BER_DecodeLength(length, buffer, &indefinite);
    if (!indefinite) {
        // A definite length of 0 lacks even the unused-bits octet.
        if (length == 0) throw BER_Error(BER_Error::kBadContents);
        const std::uint8_t unused = buffer.GetByte();
        // The octets are consumed before the checks, so skipped contents still leave the buffer
        // just past this value.
        const std::uint8_t* octets = buffer.Take(length - 1);
        // E.g. length 10 carries 9 octets, over the default capacity of 8, so the value keeps what
        // it held.
        if (unused > kMaxUnusedBits || length - 1 > value.Capacity()) return;
        std::copy(octets, octets + (length - 1), value.bytes_.begin());
        value.byteCount_ = length - 1;
        value.unusedBits_ = unused;
        return;
    }
    // The constructed form: segments until the end-of-contents octets.
    std::vector<std::uint8_t> gathered;
    std::uint8_t unused = 0;
    bool fits = true;
    // Segment identifiers are read but not checked.
    while (buffer.PeekByte() != 0x00) {
        buffer.GetByte();  // the segment's identifier
        std::uint32_t segment;
        BER_DecodeLength(segment, buffer);
        if (segment == 0) throw BER_Error(BER_Error::kBadContents);
        // Each segment overwrites the unused-bits count, so the last segment's count is the one
        // kept.
        unused = buffer.GetByte();
        const std::uint8_t* octets = buffer.Take(segment - 1);
        if (unused > kMaxUnusedBits) fits = false;
        // Once anything fails to fit, gathering stops but the remaining segments are still
        // consumed.
        if (gathered.size() + (segment - 1) > value.Capacity()) fits = false;
        if (fits) gathered.insert(gathered.end(), octets, octets + (segment - 1));
    }
    // The first end-of-contents octet is the 0x00 just peeked; the second must also be 0.
    buffer.GetByte();
    if (buffer.GetByte() != 0x00) throw BER_Error(BER_Error::kBadContents);
    if (!fits) return;
    std::copy(gathered.begin(), gathered.end(), value.bytes_.begin());
    value.byteCount_ = static_cast<std::uint32_t>(gathered.size());
    value.unusedBits_ = unused;
}
