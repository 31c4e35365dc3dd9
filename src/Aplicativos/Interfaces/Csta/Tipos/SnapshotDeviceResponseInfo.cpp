/*
 * Encodes one device-snapshot entry as a universal SEQUENCE of its three fields.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/SnapshotDeviceResponseInfo.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

SnapshotDeviceResponseInfo::SnapshotDeviceResponseInfo()
    : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

void Encode(BER_Buffer& buffer, const SnapshotDeviceResponseInfo& value) {
    const std::uint32_t mark = buffer.Size();
    // Written in reverse so the wire order becomes connectionIdentifier, localCallState,
    // mediaCallCharacteristics.
    Encode(buffer, value.mediaCallCharacteristics);
    Encode(buffer, value.localCallState);
    Encode(buffer, value.connectionIdentifier);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    value.EncodeTag(buffer);
}
