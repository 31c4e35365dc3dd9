#pragma once
// The send-tones argument: SEQUENCE { connection ConnectionID, characters IA5String,
// [0] INTEGER OPT, [1] INTEGER OPT, CommonArguments OPT }.

#include <cstdint>

#include <string>
#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_IntegerValue.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

class CstaSendDtmfTonesParam {
public:
    explicit CstaSendDtmfTonesParam(std::uint32_t op) : opcode(op) {}

    // Throws CstaRejectProblem (or BER_Error) for an argument the service refuses.
    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    ConnectionID connection;
    std::string characters;
    BER_IntegerValue toneDuration;
    BER_IntegerValue pauseDuration;
    CstaArgumentTail tail{0};
};
