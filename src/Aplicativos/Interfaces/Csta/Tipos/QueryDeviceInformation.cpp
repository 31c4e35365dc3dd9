/*
 * Encodes the device query answer. Each choice writes its contents, then one [CONTEXT choice]
 * identifier whose constructed bit depends on the case.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/QueryDeviceInformation.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Boolean.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"

QueryDeviceInformation::QueryDeviceInformation() : BER_Type(BER_Tag::kContext, false, 0) {}

void Encode(BER_Buffer& buffer, const QueryDeviceInformation& value) {
    bool constructed = false;
    switch (value.choice) {
        case 0:
        case 1:
        case 6:
        case 7:
        case 8:
        case 9: {
            BER_Boolean flag;
            flag.Set(value.flag ? 1 : 0);
            EncodeContents(buffer, flag);
            break;
        }
        case QueryDeviceInformation::kForwarding:
            // The forwarding list writes its slots and length, and the identifier written below
            // makes it a constructed [2].
            EncodeContents(buffer, value.forwarding);
            constructed = true;
            break;
        case QueryDeviceInformation::kDeviceInfo:
            EncodeContents(buffer, value.deviceInfo);
            constructed = true;
            break;
        case 5:
        case 10:
            BER_EncodeInteger16(buffer, value.value);
            break;
        default:
            // Reached before any octets are written for this value, so the throw leaves nothing of
            // it in the buffer.
            throw CstaInternalError("Erro ao criar QueryDeviceInformation");
    }
    BER_EncodeTag(buffer, BER_Tag::kContext, constructed, value.choice);
}
