#pragma once
// The hold argument: SEQUENCE { callToBeHeld ConnectionID, reservation BOOLEAN OPT (its contents
// read as an INTEGER), CommonArguments OPT }.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

class CstaHoldCallParam {
public:
    explicit CstaHoldCallParam(std::uint32_t op) : opcode(op) {}

    // Throws CstaRejectProblem (or BER_Error) for an argument the service refuses.
    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    ConnectionID callToBeHeld;
    bool reservation = false;
    std::int32_t reservationValue = 0;
    CstaArgumentTail tail{0};
};
