#pragma once
// The buffer every CSTA APDU is encoded into, and every received ROSE APDU decoded from.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Tipos/CstaUniversalError.h"

class CstaApduBuffer : public CstaUniversalError {
public:
    // For encoding.
    CstaApduBuffer() = default;
    // For decoding a copy of `length` bytes.
    CstaApduBuffer(const std::uint8_t* bytes, std::uint32_t length)
        : CstaUniversalError(bytes, length) {}
};
