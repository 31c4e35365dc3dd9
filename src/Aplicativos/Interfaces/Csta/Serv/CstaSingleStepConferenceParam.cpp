/*
 * Reads the single-step conference sequence: the active call, then the device to join, then the
 * common argument tail.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaSingleStepConferenceParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

void CstaSingleStepConferenceParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(activeCall, b);
    ::Decode(deviceToJoin, b);
    tail.Decode(reader, b);
}
