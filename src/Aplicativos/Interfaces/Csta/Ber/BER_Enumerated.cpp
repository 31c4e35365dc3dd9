/*
 * Carries ENUMERATED through the 16-bit INTEGER helpers, so only the low 16 bits survive in either
 * direction.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_Enumerated.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

BER_Enumerated::BER_Enumerated() : BER_Type(BER_Tag::kUniversal, false, kBerEnumerated) {}

void Encode(BER_Buffer& buffer, const BER_Enumerated& value) {
    // kAbsent itself is written, as 03 00 FF FF.
    BER_EncodeInteger16(buffer, static_cast<std::uint16_t>(value.value));
    value.EncodeTag(buffer);
}

void DecodeContents(BER_Enumerated& value, BER_Buffer& buffer) {
    std::uint16_t v;
    BER_DecodeInteger16(v, buffer);
    // A decoded 65535 or -1 stores kAbsent, so IsSet() then returns false.
    value.value = v;
}

void Decode(BER_Enumerated& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    DecodeContents(value, buffer);
}
