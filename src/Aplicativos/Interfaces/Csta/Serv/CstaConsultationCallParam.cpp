/*
 * Reads the SEQUENCE, decodes existingCall and then consultedDevice in that order, and lets the
 * tail read the rest.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaConsultationCallParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

void CstaConsultationCallParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(existingCall, b);
    ::Decode(consultedDevice, b);
    tail.Decode(reader, b);
}
