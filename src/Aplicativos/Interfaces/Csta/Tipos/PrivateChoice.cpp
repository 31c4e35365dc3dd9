/*
 * Wraps the request or the answer in an outer [CONTEXT 0] or [CONTEXT 1] constructed element; the
 * alternative's own element, with its own choice identifier, sits inside.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateChoice.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

PrivateChoice::PrivateChoice() : BER_Type(BER_Tag::kContext, true, kRequest) {}

std::uint32_t PrivateChoice::Chosen() const {
    // When both kinds are set, the request wins.
    if (request.kind != PrivateRequest::kNone) return kRequest;
    if (answer.kind != PrivateAnswer::kNone) return kAnswer;
    return kNone;
}

void Encode(BER_Buffer& buffer, const PrivateChoice& value) {
    const std::uint32_t chosen = value.Chosen();
    if (chosen == PrivateChoice::kNone) csta::RejectBadlyStructured();
    const std::uint32_t mark = buffer.Size();
    if (chosen == PrivateChoice::kRequest)
        EncodeContents(buffer, value.request);
    else
        EncodeContents(buffer, value.answer);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    // The outer number is the chosen alternative, so a request goes under [0] and an answer under
    // [1].
    BER_EncodeTag(buffer, value.tagClass, value.constructed, chosen);
}

void Decode(PrivateChoice& value, BER_Buffer& buffer) {
    const std::uint32_t number = csta::DecodeChoiceTag(value, buffer);
    BER_SequenceReader reader;
    reader.Begin(buffer);
    // Empty contents throw general problem 2 before the number is checked.
    if (reader.AtEnd()) csta::RejectBadlyStructured();
    if (number == PrivateChoice::kRequest)
        DecodeContents(value.request, buffer);
    else if (number == PrivateChoice::kAnswer)
        DecodeContents(value.answer, buffer);
    else
        csta::RejectBadlyStructured();
}
