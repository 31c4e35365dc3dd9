#pragma once
// Small helpers shared by the decoders of the CSTA types: reading an identifier that must be a
// given one, and the two refusals the decoders give (a ROSE Reject follows either).

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaRejectProblem.h"

namespace csta {

// General problem 2: an element with the wrong identifier or an unexpected alternative.
[[noreturn]] inline void RejectBadlyStructured() {
    throw CstaRejectProblem::General(CstaRejectProblem::kBadlyStructuredApdu);
}

// Invoke problem 3: a device or connection identifier the server does not take.
[[noreturn]] inline void RejectResourceLimitation() {
    throw CstaRejectProblem::Invoke(CstaRejectProblem::kResourceLimitation);
}

// Reads an identifier; general problem 2 when it is not the value's own.
inline void DecodeOwnTag(const BER_Type& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    if (!value.TagMatches(tag)) RejectBadlyStructured();
}

// Reads an identifier; general problem 2 when it is not [cls number] with that form.
inline BER_Tag ExpectTag(BER_Buffer& buffer, std::uint8_t cls, bool constructed,
                         std::uint32_t number) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    if (!tag.Is(cls, constructed, number)) RejectBadlyStructured();
    return tag;
}

// Reads an identifier of a CHOICE: its number becomes the value's own, then class and form are
// checked (general problem 2).
inline std::uint32_t DecodeChoiceTag(BER_Type& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    value.number = tag.number;
    if (!value.TagMatches(tag)) RejectBadlyStructured();
    return tag.number;
}

}  // namespace csta
