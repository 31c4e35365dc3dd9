/*
 * Encodes and decodes a 32-bit integer under its own identifier, either universal INTEGER or an
 * application number.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpInteger.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

SnmpInteger::SnmpInteger(std::int32_t v, std::uint32_t number)
    : BER_Type(number == 0 ? BER_Tag::kUniversal : BER_Tag::kApplication, false,
               number == 0 ? kBerInteger : number) {
    value.Set(v);
}

void Encode(BER_Buffer& buffer, const SnmpInteger& value) {
    // The contents are written before the identifier, as every Encode of these types does.
    BER_EncodeInteger(buffer, value.value.Get());
    value.EncodeTag(buffer);
}

void Decode(SnmpInteger& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    std::int32_t v = 0;
    BER_DecodeInteger(v, buffer);
    value.value.Set(v);
}
