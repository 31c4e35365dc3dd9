/*
 * Packs kind and off into one ENUMERATED value and unpacks it.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/ForwardingType.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

ForwardingType::ForwardingType() : BER_Type(BER_Tag::kUniversal, false, kBerEnumerated) {}

void Encode(BER_Buffer& buffer, const ForwardingType& value) {
    // kind is cut to 7 bits; kind 3 with off set gives 3*2+1 = 7.
    BER_EncodeInteger(buffer, (value.kind & 0x7F) * 2 + (value.off ? 1 : 0));
    value.EncodeTag(buffer);
}

void Decode(ForwardingType& value, BER_Buffer& buffer) {
    csta::DecodeOwnTag(value, buffer);
    std::int32_t v;
    BER_DecodeInteger(v, buffer);
    // Only the low byte counts on decode: 7 gives kind 3 with off true, and 263 gives the same.
    value.kind = static_cast<std::uint8_t>((v & 0xFF) >> 1);
    value.off = (v & 1) != 0;
}
