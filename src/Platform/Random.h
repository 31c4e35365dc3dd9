#pragma once
// The system's cryptographic random source.

#include <cstddef>

namespace platform {

class Random {
public:
    // Fills `n` bytes; false when the source cannot give them (the bytes are then unusable).
    static bool Fill(void* bytes, std::size_t n);
};

}  // namespace platform
