/*
 * Decodes a query-device argument only to check it is well formed, then refuses the operation with
 * error (1, 15).
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaQueryDevice.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

int CstaQueryDevice::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendError(CstaReturnError::kOperational, 15);
    // Returns 0 because no exchange answer is awaited.
    return 0;
}
