#pragma once
// The agent settings of a set-feature request, a CHOICE by [CONTEXT n]:
//   [0], [1]  an agent request: elements [10] agentID, [11] agentPassword (primitive OCTET
//             STRINGs) and the agent's DeviceID
//   [2] to [5] no contents

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"

struct AgentRequest {
    BER_OctetStringValue agentID;
    BER_OctetStringValue agentPassword;
    DeviceID agentDevice;
};

// Elements that are not context-class primitives throw general problem 2.
void DecodeContents(AgentRequest& value, BER_Buffer& buffer);

class AgentParameter : public BER_Type {
public:
    static constexpr std::uint32_t kNone = 255;

    AgentParameter();

    std::uint32_t choice = kNone;
    AgentRequest request;
};

// From the outer length on (the owner read the identifier): the length, then one alternative;
// another alternative, or contents in [2] to [5], throw general problem 2.
void DecodeContents(AgentParameter& value, BER_Buffer& buffer);
