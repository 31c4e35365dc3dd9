/*
 * Reads the SEQUENCE, decodes divertInfo, then lets the tail read the optional media, text and
 * CommonArguments.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaDivertCallParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

void CstaDivertCallParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(divertInfo, b);
    tail.Decode(reader, b);
}
