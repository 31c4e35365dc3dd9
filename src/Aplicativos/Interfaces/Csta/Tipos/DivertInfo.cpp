/*
 * Decodes the divert CHOICE. The tag number picks the alternative, the constructed contents are
 * read as a sequence, and choice is set only after every field has decoded.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/DivertInfo.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

DivertInfo::DivertInfo() : BER_Type(BER_Tag::kContext, true, 0) {}

void Decode(DivertInfo& value, BER_Buffer& buffer) {
    const std::uint32_t number = csta::DecodeChoiceTag(value, buffer);
    // Numbers above 2 are rejected before any field is read.
    if (number > DivertInfo::kGroup) csta::RejectBadlyStructured();
    BER_SequenceReader reader;
    reader.Begin(buffer);
    if (number == DivertInfo::kDeflect) {
        Decode(value.connection, buffer);
        Decode(value.newDestination, buffer);
    } else if (number == DivertInfo::kPickup) {
        Decode(value.connection, buffer);
        Decode(value.requestingDevice, buffer);
    } else {
        Decode(value.requestingDevice, buffer);
    }
    value.choice = number;
}
