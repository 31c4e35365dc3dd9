#pragma once
// Memory counted in 16-bit words, the unit of every middleware length.

#include <cstddef>
#include <cstdint>

class Memoria {
public:
    // A block of `words` words, or null for 0 words.
    static std::uint16_t* Alloc(std::size_t words);
    // Room for `bytes` bytes and a terminating zero: (bytes + 2) / 2 words.
    static std::uint16_t* AllocBytes(std::size_t bytes);
    static void Free(void* block);
    static void CopyWords(void* destination, const void* source, std::size_t words);
};
