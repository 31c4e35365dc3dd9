/*
 * Reads the predictive-call argument as the calling device, then the called number, then hands
 * what remains to the tail decoder.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaMakePredictiveCallParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

void CstaMakePredictiveCallParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(callingDevice, b);
    ::Decode(calledDirectoryNumber, b);
    tail.Decode(reader, b);
}
