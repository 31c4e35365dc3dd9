/*
 * Reads the CHOICE of one or two connections, and records the alternative in choice only after its
 * contents decode.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionPair.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

ConnectionPair::ConnectionPair() : BER_Type(BER_Tag::kContext, true, 0) {}

void Decode(ConnectionPair& value, BER_Buffer& buffer) {
    const std::uint32_t number = csta::DecodeChoiceTag(value, buffer);
    switch (number) {
        case 0:
            DecodeContents(value.first, buffer);
            break;
        case 1:
            DecodeContents(value.second, buffer);
            break;
        case 2: {
            // Begin takes the SEQUENCE header; each ConnectionID then reads and checks its own
            // identifier.
            BER_SequenceReader both;
            both.Begin(buffer);
            Decode(value.first, buffer);
            Decode(value.second, buffer);
            break;
        }
        default:
            // This throws, so choice is left as it was.
            csta::RejectBadlyStructured();
    }
    value.choice = number;
}
