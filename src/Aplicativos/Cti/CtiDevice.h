#pragma once
// One device of the exchange: its number (-1 when empty) and its name, at most 24 characters.

#include <cstddef>
#include <cstdint>

class CtiDevice {
public:
    static constexpr std::int32_t kEmpty = -1;
    static constexpr std::size_t kMaxNameChars = 24;

    CtiDevice() = default;
    CtiDevice(std::int32_t deviceNumber, const char* text) : number(deviceNumber) { SetName(text); }

    // Copies at most 24 characters of a NUL-terminated text; null gives the empty name.
    void SetName(const char* text);
    // Copies at most 24 characters of the first `n` bytes, stopping at a NUL.
    void SetName(const char* text, std::size_t n);

    std::int32_t number = kEmpty;
    char name[kMaxNameChars + 1] = {};
};
