#pragma once
// The park argument: SEQUENCE { parking ConnectionID, parkTo CalledDeviceID,
// MediaCallCharacteristics OPT, [2] text OPT, CommonArguments OPT }.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CalledDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

class CstaParkCallParam {
public:
    explicit CstaParkCallParam(std::uint32_t op) : opcode(op) {}

    // Throws CstaRejectProblem (or BER_Error) for an argument the service refuses.
    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    ConnectionID parking;
    CalledDeviceID parkTo;
    CstaArgumentTail tail{CstaArgumentTail::kMedia | CstaArgumentTail::kCorrelator};
};
