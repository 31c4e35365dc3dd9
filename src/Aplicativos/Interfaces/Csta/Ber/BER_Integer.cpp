/*
 * Codes the universal INTEGER. Encoding writes the contents and length, then puts the identifier
 * in front of them. Decoding checks the identifier, then reads the value.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_Integer.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

BER_Integer::BER_Integer() : BER_Type(BER_Tag::kUniversal, false, kBerInteger) {}

void Encode(BER_Buffer& buffer, const BER_Integer& value) {
    Encode(buffer, value.value);
    value.EncodeTag(buffer);
}

void Decode(BER_Integer& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    Decode(value.value, buffer);
}
