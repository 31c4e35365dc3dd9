#include "Aplicativos/Interfaces/Csta/Serv/CstaMonitorStop.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"

// Removes the client's monitor by the decoded cross-reference id and answers NULL whatever the
// removal finds, ending the operation at once.
int CstaMonitorStop::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    agent.RemoveMonitor(param.element.Value());
    BER_EncodeNullType(NewResultBuffer());
    SendResult();
    return 0;
}
