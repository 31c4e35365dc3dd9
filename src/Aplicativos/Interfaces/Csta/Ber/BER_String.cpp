/*
 * Codes the OCTET STRING text fields of CSTA arguments. Decode reads the identifier itself rather
 * than through DecodeTag, so a wrong identifier raises a CstaRejectProblem for a badly structured
 * APDU instead of BER_Error kTagMismatch.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_String.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaRejectProblem.h"

BER_String::BER_String() : BER_Type(BER_Tag::kUniversal, false, kBerOctetString) {}

void Encode(BER_Buffer& buffer, const BER_String& value) {
    Encode(buffer, value.value);
    value.EncodeTag(buffer);
}

void Decode(BER_String& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    if (!value.TagMatches(tag))
        throw CstaRejectProblem::General(CstaRejectProblem::kBadlyStructuredApdu);
    Decode(value.value, buffer);
}
