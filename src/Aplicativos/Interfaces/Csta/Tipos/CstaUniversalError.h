#pragma once
// The buffer a CSTA universal failure is written into; a BER_Buffer with the same two uses.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class CstaUniversalError : public BER_Buffer {
public:
    // For encoding.
    CstaUniversalError() = default;
    // For decoding a copy of `length` bytes.
    CstaUniversalError(const std::uint8_t* bytes, std::uint32_t length)
        : BER_Buffer(bytes, length) {}
};
