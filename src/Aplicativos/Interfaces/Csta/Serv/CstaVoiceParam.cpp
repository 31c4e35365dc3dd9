/*
 * Decodes a voice-unit argument from a table. The operation number selects a row of kShapes that
 * lists the argument's elements in order, and Decode reads them one by one into the matching
 * fields before the common-argument tail. An operation with no row is rejected as badly
 * structured. So is a SEQUENCE whose contents end before all of its row's elements are read.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaVoiceParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

namespace {

enum Element {
    kMessages,
    kMessage,
    kConnection,
    kInteger,
    kPlayEnumerated,
    kPosition,
    kEnum,
    kEnd
};

// A row ends at its first kEnd; five slots fit the longest row, 502, which has four elements plus
// kEnd.
struct Shape {
    std::uint32_t opcode;
    Element elements[5];
};

constexpr Shape kShapes[] = {
    {500, {kMessages, kEnd}},
    {501, {kMessage, kEnd}},
    {502, {kMessage, kConnection, kInteger, kPlayEnumerated, kEnd}},
    {504, {kConnection, kPosition, kMessage, kEnd}},
    {505, {kConnection, kInteger, kMessage, kEnd}},
    {506, {kConnection, kPosition, kMessage, kEnd}},
    {508, {kConnection, kMessage, kEnd}},
    {509, {kConnection, kMessage, kEnd}},
    {511, {kConnection, kInteger, kEnum, kEnd}},
};

}  // namespace

void CstaVoiceParam::Decode(BER_Buffer& b) {
    const Shape* shape = nullptr;
    for (const Shape& s : kShapes) {
        // There is no break; the operation numbers are distinct, so at most one row matches.
        if (s.opcode == opcode) shape = &s;
    }
    if (shape == nullptr) csta::RejectBadlyStructured();
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    for (const Element e : shape->elements) {
        if (e == kEnd) break;
        // Contents that run out early are rejected, for example a 508 argument holding only its
        // ConnectionID.
        if (reader.AtEnd()) csta::RejectBadlyStructured();
        switch (e) {
            case kMessages:
                ::Decode(messages, b);
                break;
            case kMessage:
                ::Decode(message, b);
                break;
            case kConnection:
                ::Decode(connection, b);
                break;
            case kInteger:
                ::Decode(integer, b);
                break;
            case kPlayEnumerated:
                ::Decode(playEnumerated, b);
                break;
            case kPosition:
                ::Decode(position, b);
                break;
            case kEnum:
                ::Decode(enumerated, b);
                break;
            case kEnd:
                break;
        }
    }
    // The tail is read after the row's elements, within the same SEQUENCE reader.
    CstaArgumentTail tail(0);
    tail.Decode(reader, b);
}
