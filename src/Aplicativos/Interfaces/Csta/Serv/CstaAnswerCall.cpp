/*
 * Decodes the answer-call argument's leading ConnectionID and sends it in the connection layout as
 * FRM_CTI_ANSWER_CALL, returning 0 only when decoding fails.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaAnswerCall.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"

int CstaAnswerCall::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendPabxRequest(CtiCode::FRM_CTI_ANSWER_CALL, CstaRequestLayouts::Connection(param.element));
    return 1;
}
