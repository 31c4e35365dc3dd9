#pragma once
// The release answer, [APPLICATION 3] constructed: [0] reason 0 (normal): 63 03 80 01 00.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class AcseRLRE {
public:
    static constexpr std::uint16_t kNormal = 0;

    std::uint16_t reason = kNormal;
};

void Encode(BER_Buffer& buffer, const AcseRLRE& value);
