/*
 * Allocates zero-filled blocks of 16-bit words with calloc and frees them with free. A byte size
 * rounds up with room for a terminator: 5 bytes gives (5 + 2) / 2 = 3 words.
 */
#include "RTOS/Memoria.h"

#include <cstdlib>
#include <cstring>

std::uint16_t* Memoria::Alloc(std::size_t words) {
    if (words == 0) return nullptr;
    return static_cast<std::uint16_t*>(std::calloc(words, sizeof(std::uint16_t)));
}

std::uint16_t* Memoria::AllocBytes(std::size_t bytes) {
    return Alloc((bytes + 2) / 2);
}

void Memoria::Free(void* block) {
    std::free(block);
}

void Memoria::CopyWords(void* destination, const void* source, std::size_t words) {
    if (words != 0) std::memmove(destination, source, words * sizeof(std::uint16_t));
}
