/*
 * Converts the five media flags to and from a BIT STRING through BER_BitStringValue, writing the
 * identifier after the contents as elsewhere in this codec.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/MediaClass.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_BitStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

MediaClass::MediaClass() : BER_Type(BER_Tag::kUniversal, false, kBerBitString) {}

void EncodeContents(BER_Buffer& buffer, const MediaClass& value) {
    BER_BitStringValue bits;
    bits.Set(value.flags.data(), MediaClass::kFlags);
    Encode(buffer, bits);
}

void Encode(BER_Buffer& buffer, const MediaClass& value) {
    EncodeContents(buffer, value);
    value.EncodeTag(buffer);
}

void DecodeContents(MediaClass& value, BER_Buffer& buffer) {
    BER_BitStringValue bits;
    Decode(bits, buffer);
    // Only the first five bits are copied; any further bits in the received string are ignored.
    for (std::uint32_t i = 0; i < MediaClass::kFlags; ++i)
        value.flags[i] = bits.Bit(i);
}

void Decode(MediaClass& value, BER_Buffer& buffer) {
    csta::DecodeOwnTag(value, buffer);
    DecodeContents(value, buffer);
}
