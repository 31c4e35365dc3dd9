/*
 * Encodes the device snapshot as an APPLICATION-tagged list of entries.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/SnapshotDeviceData.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

SnapshotDeviceData::SnapshotDeviceData()
    : BER_Type(BER_Tag::kApplication, true, kApplicationNumber) {}

void Encode(BER_Buffer& buffer, const SnapshotDeviceData& value) {
    const std::uint32_t mark = buffer.Size();
    // Each item is prepended, so item 0 ends up last on the wire. An empty list gives a length of
    // zero.
    for (std::int32_t i = 0; i < value.items.NumeroDeItens(); ++i)
        Encode(buffer, *value.items.Item(i));
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    value.EncodeTag(buffer);
}
