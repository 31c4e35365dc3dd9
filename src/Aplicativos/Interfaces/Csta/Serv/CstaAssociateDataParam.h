#pragma once
// The associate-data argument: SEQUENCE { existingCall ConnectionID, [0] OCTET STRING OPT,
// [1] OCTET STRING OPT, [2] text OPT, CommonArguments OPT }.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

class CstaAssociateDataParam {
public:
    explicit CstaAssociateDataParam(std::uint32_t op) : opcode(op) {}

    // Throws CstaRejectProblem (or BER_Error) for an argument the service refuses.
    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    ConnectionID existingCall;
    CstaArgumentTail tail{CstaArgumentTail::kOctets0 | CstaArgumentTail::kOctets1 |
                          CstaArgumentTail::kCorrelator};
};
