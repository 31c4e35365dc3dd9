/*
 * Codes the monitor cross-reference as an [APPLICATION 21] primitive octet string and reads it
 * back as a 16-bit number.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorCrossRefID.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

MonitorCrossRefID::MonitorCrossRefID()
    : BER_Type(BER_Tag::kApplication, false, kApplicationNumber) {}

std::uint16_t MonitorCrossRefID::Value() const {
    const std::uint8_t* d = octets.Data();
    switch (octets.Length()) {
        case 0:
            return 0;
        case 1:
            return d[0];
        default:
            // E.g. octets 01 2C give 0x012C = 300; a third or later octet is ignored.
            return static_cast<std::uint16_t>((d[0] << 8) | d[1]);
    }
}

void Encode(BER_Buffer& buffer, const MonitorCrossRefID& value) {
    // The octets and their length go first, then the identifier, which the backward buffer puts in
    // front.
    Encode(buffer, value.octets);
    value.EncodeTag(buffer);
}

void DecodeContents(MonitorCrossRefID& value, BER_Buffer& buffer) {
    Decode(value.octets, buffer);
}

void Decode(MonitorCrossRefID& value, BER_Buffer& buffer) {
    csta::DecodeOwnTag(value, buffer);
    DecodeContents(value, buffer);
}
