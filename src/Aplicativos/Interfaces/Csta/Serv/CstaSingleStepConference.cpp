/*
 * Decodes a single-step conference argument, then answers a well-formed one with a Reject,
 * unrecognised operation, and ends.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaSingleStepConference.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

int CstaSingleStepConference::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendReject(CstaRejectProblem::kUnrecognizedOperation);
    return 0;
}
