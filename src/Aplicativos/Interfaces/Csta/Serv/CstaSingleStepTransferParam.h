#pragma once
// The single-step transfer argument: SEQUENCE { activeCall ConnectionID, transferredTo
// DeviceID, MediaCallCharacteristics OPT, [0] OPT, [1] OPT, [2] text OPT, CommonArguments OPT }.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

class CstaSingleStepTransferParam {
public:
    explicit CstaSingleStepTransferParam(std::uint32_t op) : opcode(op) {}

    // Throws CstaRejectProblem (or BER_Error) for an argument the service refuses.
    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    ConnectionID activeCall;
    DeviceID transferredTo;
    CstaArgumentTail tail{CstaArgumentTail::kMedia | CstaArgumentTail::kOctets0 |
                          CstaArgumentTail::kOctets1 | CstaArgumentTail::kCorrelator};
};
