/*
 * Codes the private request CHOICE: an empty [CONTEXT 0] query or a [CONTEXT 1] integer escape
 * value, both primitive.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateRequest.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

PrivateRequest::PrivateRequest() : BER_Type(BER_Tag::kContext, false, kQuery) {}

void EncodeContents(BER_Buffer& buffer, const PrivateRequest& value) {
    if (value.kind == PrivateRequest::kQuery) {
        // A query is a zero length with its identifier written in front of it.
        BER_EncodeLength(buffer, 0);
        BER_EncodeTag(buffer, BER_Tag::kContext, false, PrivateRequest::kQuery);
    } else if (value.kind == PrivateRequest::kEscapeValue) {
        BER_EncodeInteger(buffer, value.value);
        BER_EncodeTag(buffer, BER_Tag::kContext, false, PrivateRequest::kEscapeValue);
    }
}

void DecodeContents(PrivateRequest& value, BER_Buffer& buffer) {
    const std::uint32_t number = csta::DecodeChoiceTag(value, buffer);
    if (number == PrivateRequest::kQuery) {
        std::uint32_t length;
        BER_DecodeLength(length, buffer);
        // Whatever contents a received query has are skipped, so a non-empty query is still
        // accepted as a query.
        buffer.Skip(length);
        value.kind = PrivateRequest::kQuery;
    } else if (number == PrivateRequest::kEscapeValue) {
        BER_DecodeInteger(value.value, buffer);
        value.kind = PrivateRequest::kEscapeValue;
    } else {
        csta::RejectBadlyStructured();
    }
}
