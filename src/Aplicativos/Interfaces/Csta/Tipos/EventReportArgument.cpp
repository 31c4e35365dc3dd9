/*
 * Encodes the EventReport argument SEQUENCE backwards: extensions if set, then the event, then the
 * cross-reference, then the length of all of them and the SEQUENCE identifier.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/EventReportArgument.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

EventReportArgument::EventReportArgument() : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

void Encode(BER_Buffer& buffer, const EventReportArgument& value) {
    const std::uint32_t mark = buffer.Size();
    if (value.extensions.IsSet()) Encode(buffer, value.extensions);
    Encode(buffer, value.eventSpecificInfo);
    Encode(buffer, value.crossRefIdentifier);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    value.EncodeTag(buffer);
}
