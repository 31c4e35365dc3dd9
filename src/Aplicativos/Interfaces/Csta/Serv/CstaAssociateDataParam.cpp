/*
 * Reads the SEQUENCE identifier, opens a reader over its contents, decodes existingCall, then lets
 * the tail read the rest.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaAssociateDataParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

void CstaAssociateDataParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(existingCall, b);
    tail.Decode(reader, b);
}
