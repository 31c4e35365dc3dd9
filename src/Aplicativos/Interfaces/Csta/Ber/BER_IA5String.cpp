/*
 * Wraps the text value with the universal 22 identifier. Encode writes contents and length, then
 * the identifier in front. Decode checks the identifier before reading the contents.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_IA5String.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

BER_IA5String::BER_IA5String() : BER_Type(BER_Tag::kUniversal, false, kBerIA5String) {}

void Encode(BER_Buffer& buffer, const BER_IA5String& value) {
    Encode(buffer, value.value);
    value.EncodeTag(buffer);
}

void Decode(BER_IA5String& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    Decode(value.value, buffer);
}
