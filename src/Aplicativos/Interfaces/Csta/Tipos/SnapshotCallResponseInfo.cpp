/*
 * Encodes one call-snapshot entry as a universal SEQUENCE by prepending its fields in reverse.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/SnapshotCallResponseInfo.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

SnapshotCallResponseInfo::SnapshotCallResponseInfo()
    : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

void Encode(BER_Buffer& buffer, const SnapshotCallResponseInfo& value) {
    const std::uint32_t mark = buffer.Size();
    // Because each field is prepended, the last field is written first. The wire order is
    // deviceOnCall, callIdentifier, then the optional fields, each of which is written only when
    // set.
    if (value.localConnectionState.IsSet()) Encode(buffer, value.localConnectionState);
    if (value.mediaCallCharacteristics.IsSet()) Encode(buffer, value.mediaCallCharacteristics);
    Encode(buffer, value.callIdentifier);
    Encode(buffer, value.deviceOnCall);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    value.EncodeTag(buffer);
}
