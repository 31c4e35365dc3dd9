/*
 * Packs text into words two bytes at a time, low byte first, and reads it back up to the first
 * NUL.
 */
#include "Aplicativos/Interfaces/ToolServer/ToolText.h"

std::vector<std::uint16_t> ToolText::Pack(std::string_view text, std::size_t bytes) {
    // With bytes 4, "abcdef" is cut to "abc", so n is 4 and two words hold 'a','b' then 'c' and
    // the NUL.
    if (bytes != 0 && text.size() >= bytes) text = text.substr(0, bytes - 1);
    std::size_t n = text.size() + 1;
    if (bytes > n) n = bytes;
    std::vector<std::uint16_t> words((n + 1) / 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        words[i / 2] = static_cast<std::uint16_t>(words[i / 2] | (i % 2 == 0 ? c : c << 8));
    }
    return words;
}

std::string ToolText::Unpack(const std::uint16_t* words, std::size_t count) {
    std::string text;
    if (words == nullptr) return text;
    // Without a NUL, all 2 * count bytes become text.
    for (std::size_t i = 0; i < 2 * count; ++i) {
        const std::uint16_t w = words[i / 2];
        const char c = static_cast<char>(i % 2 == 0 ? (w & 0xFF) : (w >> 8));
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}
