/*
 * Compares and codes the identifier that each tagged value keeps in its three public fields.
 * TagMatches is virtual, so the BER_Tag overload and DecodeTag both use whatever test a subclass
 * puts in its place.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"

bool BER_Type::TagMatches(std::uint8_t cls, bool cons, std::uint32_t n) const {
    return cls == tagClass && cons == constructed && n == number;
}

void BER_Type::EncodeTag(BER_Buffer& buffer) const {
    BER_EncodeTag(buffer, tagClass, constructed, number);
}

void BER_Type::DecodeTag(BER_Buffer& buffer) const {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    if (!TagMatches(tag)) throw BER_Error(BER_Error::kTagMismatch);
}
