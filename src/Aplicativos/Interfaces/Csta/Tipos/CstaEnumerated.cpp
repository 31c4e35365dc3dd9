/*
 * Writes and reads the ENUMERATED values; the encoder writes the contents before the identifier
 * because the buffer fills backwards.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEnumerated.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

void Encode(BER_Buffer& buffer, const CstaEnumerated& value) {
    BER_EncodeInteger16(buffer, static_cast<std::uint16_t>(value.value));
    value.EncodeTag(buffer);
}

void DecodeContents(CstaEnumerated& value, BER_Buffer& buffer) {
    std::uint16_t v;
    BER_DecodeInteger16(v, buffer);
    // A decoded 255 equals kAbsent, so IsSet then reports the value as unset.
    value.value = v;
}

void Decode(CstaEnumerated& value, BER_Buffer& buffer) {
    csta::DecodeOwnTag(value, buffer);
    DecodeContents(value, buffer);
}
