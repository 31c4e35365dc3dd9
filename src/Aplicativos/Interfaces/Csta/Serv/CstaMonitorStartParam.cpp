#include "Aplicativos/Interfaces/Csta/Serv/CstaMonitorStartParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

// Reads the monitor object, a filter only when the next tag is the filter's, then the tail, whose
// ENUMERATED becomes the monitor type.
void CstaMonitorStartParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(monitorObject, b);
    if (!reader.AtEnd()) {
        BER_Tag tag;
        BER_PeekTag(tag, b);
        if (monitorFilter.TagMatches(tag)) ::Decode(monitorFilter, b);
    }
    CstaArgumentTail tail(CstaArgumentTail::kEnumerated);
    tail.Decode(reader, b);
    // When absent, the type stays 65535, which Start refuses with (1, 11).
    if (tail.enumerated.IsSet()) monitorType = tail.enumerated.value;
}
