#pragma once
// The release request, [APPLICATION 2] constructed (62): while contents remain, [0] reason
// (INTEGER contents, 16 bits) and [30] user-information; any other tag ends the reading.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class AcseRLRQ {
public:
    static constexpr std::uint8_t kIdentifier = 0x62;
    static constexpr std::uint16_t kNoReason = 0xFFFF;

    std::uint16_t reason = kNoReason;
    bool userInformation = false;
};

// From the identifier on.
void Decode(AcseRLRQ& value, BER_Buffer& buffer);
