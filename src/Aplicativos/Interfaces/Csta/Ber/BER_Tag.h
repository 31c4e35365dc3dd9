#pragma once
// One identifier: class, constructed flag and tag number (passed by value).

#include <cstdint>

struct BER_Tag {
    static constexpr std::uint8_t kUniversal = 0;
    static constexpr std::uint8_t kApplication = 1;
    static constexpr std::uint8_t kContext = 2;
    static constexpr std::uint8_t kPrivate = 3;

    std::uint8_t cls = kUniversal;
    bool constructed = false;
    std::uint32_t number = 0;

    bool Is(std::uint8_t c, bool cons, std::uint32_t n) const {
        return cls == c && constructed == cons && number == n;
    }
};
