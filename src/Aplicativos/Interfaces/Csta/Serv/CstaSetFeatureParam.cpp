/*
 * Reads the set-feature sequence: device, then feature, then the tail, which accepts optional
 * MediaCallCharacteristics and CommonArguments.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaSetFeatureParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

void CstaSetFeatureParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(device, b);
    ::Decode(feature, b);
    tail.Decode(reader, b);
}
