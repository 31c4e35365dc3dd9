/*
 * Decodes the status report's argument and, once it decodes, answers with a NULL result; a failed
 * decode sends nothing further.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaSystemStatusService.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

int CstaSystemStatusService::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    BER_EncodeNullType(NewResultBuffer());
    SendResult();
    return 0;
}
