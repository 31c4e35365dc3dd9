/*
 * Decodes the alternate-call argument and sends its element in the pair layout as
 * FRM_CTI_ALTERNATE_CALL, returning 0 only when decoding fails.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaAlternateCall.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"

int CstaAlternateCall::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendPabxRequest(CtiCode::FRM_CTI_ALTERNATE_CALL, CstaRequestLayouts::Pair(param.element));
    return 1;
}
