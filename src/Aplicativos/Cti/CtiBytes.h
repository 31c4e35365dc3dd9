#pragma once
// The exchange lays its CTI payloads out as bytes: byte 2k is the low byte of payload word k and
// byte 2k + 1 its high byte, and every number is little-endian. These helpers move between that
// byte view and the middleware's words, and read numbers at a byte offset without passing the
// end (a field beyond the end reads as 0).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CtiBytes {
public:
    // The bytes of `words` payload words.
    static std::vector<std::uint8_t> FromWords(const std::uint16_t* words, std::uint32_t count);
    // The payload words of `n` bytes; an odd last byte goes into the low byte of a last word.
    static std::vector<std::uint16_t> ToWords(const std::uint8_t* bytes, std::uint32_t n);

    // The byte at `offset` of a word payload; 0 beyond its end.
    static std::uint8_t ByteAt(const std::uint16_t* words, std::uint32_t count,
                               std::uint32_t offset);
    static std::uint16_t U16At(const std::uint16_t* words, std::uint32_t count,
                               std::uint32_t offset);
    static std::uint32_t U32At(const std::uint16_t* words, std::uint32_t count,
                               std::uint32_t offset);

    // The text of a fixed field of `size` bytes at `offset`, up to its first NUL, keeping at most
    // maxChars characters; the part of the field beyond the payload reads as NULs.
    static std::string TextAt(const std::uint16_t* words, std::uint32_t count, std::uint32_t offset,
                              std::uint32_t size, std::size_t maxChars);

    static std::uint16_t U16At(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t offset);
    static std::uint32_t U32At(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t offset);
};
