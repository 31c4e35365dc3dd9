#pragma once
// The escape argument: SEQUENCE { security [0] SecurityData OPT, the console's private data
// SEQUENCE } (the private data's wire form is PrivateData's). Private data of another
// manufacturer leaves the request unset.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateData.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SecurityData.h"

class CstaEscapeParam {
public:
    explicit CstaEscapeParam(std::uint32_t op) : opcode(op) {}

    void Decode(BER_Buffer& buffer);

    // The request (kind 255 when none was given).
    const PrivateRequest& Request() const { return privateData.choice.request; }

    std::uint32_t opcode;
    SecurityData security;
    PrivateData privateData;
};
