/*
 * Writes and reads a connection identifier: the call number as a 4-octet string, plus an optional
 * device. The buffer is filled back to front, so the device goes in before the call in order to be
 * read after it, and every length and identifier follows its contents. Decoding takes call
 * elements until the first other element, then reads that element as the device and stops.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

namespace {
constexpr std::uint32_t kCallOctets = 4;
}

ConnectionID::ConnectionID() : BER_Type(BER_Tag::kApplication, true, kApplicationNumber) {}

// Big-endian: call 0x1234 gives 00 00 12 34. The length 4 goes in after the octets because the
// buffer fills backwards.
void EncodeCallIdContents(BER_Buffer& buffer, std::uint32_t call) {
    const std::uint8_t octets[kCallOctets] = {
        static_cast<std::uint8_t>(call >> 24), static_cast<std::uint8_t>(call >> 16),
        static_cast<std::uint8_t>(call >> 8), static_cast<std::uint8_t>(call)};
    buffer.PutBytes(octets, kCallOctets);
    BER_EncodeLength(buffer, kCallOctets);
}

void DecodeCallIdContents(std::uint32_t& call, BER_Buffer& buffer) {
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    // Fewer than 4 octets are accepted and read as a smaller number: 12 34 gives 0x1234, and an
    // empty string gives 0.
    if (length > kCallOctets) csta::RejectResourceLimitation();
    const std::uint8_t* octets = buffer.Take(length);
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        value = (value << 8) | octets[i];
    call = value;
}

void EncodeContents(BER_Buffer& buffer, const ConnectionID& value) {
    const std::uint32_t mark = buffer.Size();
    if (value.device.IsSet()) {
        Encode(buffer, value.device);
    } else if (value.dynamicID.IsSet()) {
        Encode(buffer, value.dynamicID);
        BER_EncodeTag(buffer, BER_Tag::kContext, false, ConnectionID::kDynamicTag);
    }
    EncodeCallIdContents(buffer, value.call);
    BER_EncodeTag(buffer, BER_Tag::kContext, false, ConnectionID::kCallTag);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}

void Encode(BER_Buffer& buffer, const ConnectionID& value) {
    EncodeContents(buffer, value);
    value.EncodeTag(buffer);
}

void DecodeContents(ConnectionID& value, BER_Buffer& buffer) {
    BER_SequenceReader reader;
    reader.Begin(buffer);
    if (reader.AtEnd()) csta::RejectResourceLimitation();
    while (!reader.AtEnd()) {
        BER_Tag tag;
        BER_PeekTag(tag, buffer);
        // A repeated call element overwrites the earlier value.
        if (tag.number == ConnectionID::kCallTag) {
            BER_DecodeTag(tag, buffer);
            DecodeCallIdContents(value.call, buffer);
            continue;
        }
        // The first element that is not the call is the device, and ends the reading.
        if (tag.number == ConnectionID::kDynamicTag) {
            BER_DecodeTag(tag, buffer);
            Decode(value.dynamicID, buffer);
        } else {
            // The device identifier was only peeked, so Decode of the device reads and checks it
            // itself.
            Decode(value.device, buffer);
        }
        break;
    }
}

void Decode(ConnectionID& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    // A wrong identifier here is invoke problem 3, not the general problem 2 that DecodeOwnTag
    // gives.
    if (!value.TagMatches(tag)) csta::RejectResourceLimitation();
    DecodeContents(value, buffer);
}
