#pragma once
// The agent-state events, a CHOICE of SEQUENCEs wrapped in [CONTEXT n] constructed (the server
// produces none yet):
//   0, 5  agentDevice, agentID [10] OPTIONAL, agentGroup DeviceID OPTIONAL, cause OPTIONAL
//   1, 2  the same with an OCTET STRING OPTIONAL before the cause
//   3, 4  agentDevice, OCTET STRING OPTIONAL, cause OPTIONAL

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventCause.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SubjectDeviceID.h"

struct AgentEvent {
    SubjectDeviceID agentDevice;
    BER_OctetStringValue agentID;
    DeviceID agentGroup;
    BER_OctetStringValue octets;
    EventCause cause;
};

class CstaAgentEvents {
public:
    static constexpr std::uint32_t kNone = 255;

    std::uint32_t type = kNone;
    AgentEvent event;
};

// No type throws CstaInternalError "Erro: Não foi definifo o CallType"; a type beyond the table
// writes an empty wrapper.
void Encode(BER_Buffer& buffer, const CstaAgentEvents& value);
