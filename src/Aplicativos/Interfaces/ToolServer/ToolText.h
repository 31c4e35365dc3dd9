#pragma once
// Texts carried in words, two characters to a word, the low byte first, NUL-terminated and
// zero-filled (error traps, the manager tool's version, the exchange's billing login text).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ToolText {
public:
    // The text and its NUL in (n + 2) / 2 words, or in `bytes` bytes when that is more (the
    // text is cut to bytes - 1 characters when bytes is given and smaller).
    static std::vector<std::uint16_t> Pack(std::string_view text, std::size_t bytes = 0);
    // The text of `count` words up to the first NUL.
    static std::string Unpack(const std::uint16_t* words, std::size_t count);
};
