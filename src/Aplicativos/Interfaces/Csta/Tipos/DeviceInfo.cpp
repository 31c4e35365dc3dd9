/*
 * Writes the three fields in reverse wire order and then prefixes their length, measured from
 * mark; no identifier is written here.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/DeviceInfo.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

void EncodeContents(BER_Buffer& buffer, const DeviceInfo& value) {
    const std::uint32_t mark = buffer.Size();
    Encode(buffer, value.deviceClass);
    Encode(buffer, value.deviceType);
    Encode(buffer, value.deviceID);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}
