#pragma once
// Where a voice unit plays from: [CONTEXT 0] INTEGER, a fixed position (the mode is the value),
// or [CONTEXT 1] INTEGER, an offset from the current position (mode 2).

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class VoicePosition : public BER_Type {
public:
    static constexpr std::uint32_t kRelative = 2;

    VoicePosition();

    std::uint32_t mode = 0;
    std::int32_t offset = 0;
};

// Another identifier throws general problem 2.
void Decode(VoicePosition& value, BER_Buffer& buffer);
