/*
 * Reads the calling device and then the called number, in that order; the tail then takes the
 * optional elements its flags allow.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaMakeCallParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

void CstaMakeCallParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(callingDevice, b);
    ::Decode(calledDirectoryNumber, b);
    tail.Decode(reader, b);
}
