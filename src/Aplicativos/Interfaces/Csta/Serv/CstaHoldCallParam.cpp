/*
 * Reads the hold argument: the connection first, then an optional reservation element recognised
 * only by a universal primitive BOOLEAN tag, then the common-argument tail.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaHoldCallParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

void CstaHoldCallParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(callToBeHeld, b);
    if (!reader.AtEnd()) {
        BER_Tag tag;
        BER_PeekTag(tag, b);
        // Any other tag is left unread for the tail to take.
        if (tag.Is(BER_Tag::kUniversal, false, kBerBoolean)) {
            BER_DecodeTag(tag, b);
            BER_DecodeInteger(reservationValue, b);
            reservation = true;
        }
    }
    tail.Decode(reader, b);
}
