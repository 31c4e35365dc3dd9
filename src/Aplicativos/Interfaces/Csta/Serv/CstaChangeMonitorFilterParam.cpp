/*
 * Decodes the change-monitor-filter SEQUENCE: the cross-reference id, then the filter, then the
 * trailing elements.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaChangeMonitorFilterParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"

void CstaChangeMonitorFilterParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(crossRefIdentifier, b);
    ::Decode(monitorFilter, b);
    // A tail allowing no bits still accepts CommonArguments, so any other trailing element rejects
    // the argument. The tail is discarded afterwards.
    CstaArgumentTail tail(0);
    tail.Decode(reader, b);
}
