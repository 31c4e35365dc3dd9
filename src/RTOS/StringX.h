#pragma once
// Bounded copies between fixed character arrays.

#include <cstddef>
#include <cstdint>

class StringX {
public:
    // Copies at most size - 1 characters and always terminates; a longer source is cut and
    // reported. A size of 0 copies nothing.
    static void Copy(char* destination, const char* source, std::size_t size);
    // Keeps the low byte of each 16-bit character of a zero-terminated text.
    static void FromWide(char* destination, const std::uint16_t* source);
    static void FromWideMax(char* destination, const std::uint16_t* source, std::size_t n);
    static void FromWideN(char* destination, const std::uint16_t* source, std::size_t n);
};
