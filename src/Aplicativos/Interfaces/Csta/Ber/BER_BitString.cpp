/*
 * Encodes and decodes a BIT STRING as its universal tag around BER_BitStringValue's contents and
 * length.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_BitString.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

BER_BitString::BER_BitString() : BER_Type(BER_Tag::kUniversal, false, kBerBitString) {}

void Encode(BER_Buffer& buffer, const BER_BitString& value) {
    // Contents and length are put before the tag, the buffer taking fields last first; decoding
    // reads the tag first.
    Encode(buffer, value.value);
    value.EncodeTag(buffer);
}

void Decode(BER_BitString& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    Decode(value.value, buffer);
}
