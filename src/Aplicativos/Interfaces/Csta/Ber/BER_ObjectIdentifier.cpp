/*
 * Codes the universal OBJECT IDENTIFIER. Contents and length go in first and the identifier is put
 * in front of them; decoding checks the identifier before reading the dotted text.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

BER_ObjectIdentifier::BER_ObjectIdentifier()
    : BER_Type(BER_Tag::kUniversal, false, kBerObjectIdentifier) {}

void Encode(BER_Buffer& buffer, const BER_ObjectIdentifier& value) {
    Encode(buffer, value.value);
    value.EncodeTag(buffer);
}

void Decode(BER_ObjectIdentifier& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    Decode(value.value, buffer);
}
