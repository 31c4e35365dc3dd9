#pragma once
// The abort, [APPLICATION 4] constructed (64): [0] abort-source as INTEGER contents. The server
// writes abort-source 1 (acse-service-provider): 64 03 80 01 01.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class AcseABRT {
public:
    static constexpr std::uint8_t kIdentifier = 0x64;
    static constexpr std::uint16_t kServiceUser = 0;
    static constexpr std::uint16_t kServiceProvider = 1;

    std::uint16_t source = kServiceProvider;
};

void Encode(BER_Buffer& buffer, const AcseABRT& value);
// From the identifier on.
void Decode(AcseABRT& value, BER_Buffer& buffer);
