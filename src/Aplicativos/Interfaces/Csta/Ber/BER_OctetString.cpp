/*
 * Codes the universal OCTET STRING. Contents and length go first with the identifier put in front;
 * decoding checks the identifier before reading the octets.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetString.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

BER_OctetString::BER_OctetString() : BER_Type(BER_Tag::kUniversal, false, kBerOctetString) {}

void Encode(BER_Buffer& buffer, const BER_OctetString& value) {
    Encode(buffer, value.value);
    value.EncodeTag(buffer);
}

void Decode(BER_OctetString& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    Decode(value.value, buffer);
}
