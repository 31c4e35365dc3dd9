#pragma once
// The forwarding settings of a device: nine ForwardParameter slots whose forward kinds are fixed
// (slots 0 to 8: kinds 0, 1, 2, 7, 8, 3, 4, 5, 6). Only the slots that are on are written, in the
// order clients know: by kind 5, 6, 2, 7, 8, 0, 3, 4, 1.

#include <array>
#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Tipos/ForwardParameter.h"

class ListForwardParameters {
public:
    static constexpr std::uint32_t kSlots = 9;

    ListForwardParameters();

    std::array<ForwardParameter, kSlots> slots;
};

// The slots that are on and the length (the owner writes the identifier).
void EncodeContents(BER_Buffer& buffer, const ListForwardParameters& value);
