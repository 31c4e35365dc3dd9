/*
 * Codes an INTEGER's length and contents, without its identifier, through the codec's integer
 * routines; a decoded value always counts as set.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_IntegerValue.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

void Encode(BER_Buffer& buffer, const BER_IntegerValue& value) {
    BER_EncodeInteger(buffer, value.Get());
}

void Decode(BER_IntegerValue& value, BER_Buffer& buffer) {
    std::int32_t v;
    BER_DecodeInteger(v, buffer);
    value.Set(v);
}
