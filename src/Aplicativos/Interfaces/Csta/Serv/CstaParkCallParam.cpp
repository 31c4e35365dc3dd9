#include "Aplicativos/Interfaces/Csta/Serv/CstaParkCallParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

// Reads the call to park, then the destination, which the service never passes on, then the tail.
void CstaParkCallParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(parking, b);
    ::Decode(parkTo, b);
    tail.Decode(reader, b);
}
