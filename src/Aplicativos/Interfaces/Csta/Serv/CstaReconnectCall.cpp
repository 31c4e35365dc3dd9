/*
 * Decodes the reconnect argument's connection pair and sends it to the exchange as
 * FRM_CTI_RECONNECT_CALL, then waits for the exchange's answer.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaReconnectCall.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"

int CstaReconnectCall::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendPabxRequest(CtiCode::FRM_CTI_RECONNECT_CALL, CstaRequestLayouts::Pair(param.element));
    // Returns 1 so the process stays open for the FRM_CTI_RSP that CstaRequestService handles.
    return 1;
}
