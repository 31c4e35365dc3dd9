/*
 * Encodes and decodes BOOLEAN values. Encode writes the identifier after the contents, because the
 * buffer fills toward the front. Decode reads the identifier first and then the contents.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_Boolean.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"

BER_Boolean::BER_Boolean() : BER_Type(BER_Tag::kUniversal, false, kBerBoolean) {}

void EncodeContents(BER_Buffer& buffer, const BER_Boolean& value) {
    // Any nonzero stored value becomes FF, and the length octet 01 is then put in front of it.
    buffer.PutByte(value.Get() != 0 ? 0xFF : 0x00);
    BER_EncodeLength(buffer, 1);
}

void DecodeContents(BER_Boolean& value, BER_Buffer& buffer) {
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    if (length == 0) throw BER_Error(BER_Error::kBadContents);
    const std::uint8_t* octets = buffer.Take(length);
    // Only the first contents octet decides the value; any further octets are consumed and
    // ignored.
    value.Set(octets[0] != 0 ? 1 : 0);
}

void Encode(BER_Buffer& buffer, const BER_Boolean& value) {
    EncodeContents(buffer, value);
    value.EncodeTag(buffer);
}

void Decode(BER_Boolean& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    DecodeContents(value, buffer);
}
