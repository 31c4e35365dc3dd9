/*
 * Decodes the argument only to check it, then rejects as an unrecognised operation and returns 0.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaChangeMonitorFilter.h"

int CstaChangeMonitorFilter::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendReject(CstaRejectProblem::kUnrecognizedOperation);
    return 0;
}
