#pragma once
// The argument of the services whose one mandatory element may come alone or first in a
// SEQUENCE that may end with CommonArguments:
//   T  |  SEQUENCE { T, CommonArguments OPTIONAL }
// T is a type with a free Decode(T&, BER_Buffer&) (ConnectionID, ConnectionPair, FeatureInfo,
// an ENUMERATED). Anything else in the SEQUENCE is general problem 2.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CommonArguments.h"

namespace csta {
// The element's own decoder, found by argument-dependent lookup where the type is known.
template <typename T>
void DecodeElement(T& element, BER_Buffer& buffer) {
    Decode(element, buffer);
}
}  // namespace csta

template <typename T>
class CstaLeadingElementParam {
public:
    explicit CstaLeadingElementParam(std::uint32_t op) : opcode(op) {}

    void Decode(BER_Buffer& buffer) {
        if (!csta::NextIsSequence(buffer)) {
            csta::DecodeElement(element, buffer);
            return;
        }
        csta::ExpectSequence(buffer);
        BER_SequenceReader reader;
        reader.Begin(buffer);
        csta::DecodeElement(element, buffer);
        CstaArgumentTail tail(0);
        tail.Decode(reader, buffer);
    }

    std::uint32_t opcode;
    T element;
};
