#pragma once
// The divert argument: SEQUENCE { DivertInfo, MediaCallCharacteristics OPT, OCTET STRING
// text OPT (the correlator), CommonArguments OPT }.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/DivertInfo.h"

class CstaDivertCallParam {
public:
    explicit CstaDivertCallParam(std::uint32_t op) : opcode(op) {}

    // Throws CstaRejectProblem (or BER_Error) for an argument the service refuses.
    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    DivertInfo divertInfo;
    CstaArgumentTail tail{CstaArgumentTail::kMedia | CstaArgumentTail::kText};
};
