#pragma once
// Reads an exchange payload field after field: fixed-width little-endian integers and
// NUL-terminated texts, each field starting right after the one before. Every read stays inside
// the bytes given: a field that runs past the end reads as 0 (an integer) or as the bytes that
// are there (a text without its NUL), and marks the reader short.

#include <cstdint>
#include <string>

class MessagesPabxToClient {
public:
    MessagesPabxToClient(const std::uint8_t* data, std::uint32_t length)
        : data_(data), length_(data == nullptr ? 0 : length) {}

    std::uint16_t U16();
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::uint32_t U32();
    // A text up to its NUL (or the end), keeping at most maxChars of it.
    std::string Text(std::size_t maxChars = kNoLimit);

    // True when a field ran past the end of the data.
    bool Short() const { return short_; }
    std::uint32_t Position() const { return position_; }
    std::uint32_t Remaining() const { return length_ - position_; }

    static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

private:
    const std::uint8_t* data_;
    std::uint32_t length_;
    std::uint32_t position_ = 0;
    bool short_ = false;
};
