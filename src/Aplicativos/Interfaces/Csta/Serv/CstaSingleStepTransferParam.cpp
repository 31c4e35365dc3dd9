/*
 * Reads the transfer sequence: active call, transferred-to device, then the tail, which accepts
 * media characteristics, [0], [1], the [2] correlator text and CommonArguments.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaSingleStepTransferParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

void CstaSingleStepTransferParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(activeCall, b);
    ::Decode(transferredTo, b);
    tail.Decode(reader, b);
}
