#pragma once
// The wire format of every tool connection, both directions:
//
//   offset  size  field
//   0       1     start byte 0x55
//   1       2     payload length in bytes, little-endian (1 to the family's maximum)
//   3       n     payload
//
// The payload is a sequence of little-endian 16-bit words (an odd last byte is the low byte of a
// last word whose high byte is 0). Its first two words are the kind and the code of a middleware
// message; the usual layout is {kind, code, application id, length in words, data...}.
//
// A ToolFrame is a bounded view of one received payload: a word beyond the bytes received reads
// as 0, and a length word is cut to the words that follow its header.

#include <cstddef>
#include <cstdint>
#include <vector>

class ToolFrame {
public:
    static constexpr std::uint8_t kStart = 0x55;
    static constexpr std::size_t kHeaderBytes = 3;
    // The length field is 16 bits.
    static constexpr std::size_t kMaxPayloadBytes = 0xFFFF;
    static constexpr std::size_t kMaxPayloadWords = kMaxPayloadBytes / 2;

    ToolFrame(const std::uint8_t* bytes, std::size_t n) : bytes_(bytes), n_(n) {}

    std::size_t Bytes() const { return n_; }
    std::size_t Words() const { return (n_ + 1) / 2; }
    const std::uint8_t* Data() const { return bytes_; }
    // Word i of the payload; 0 beyond the bytes received.
    std::uint16_t Word(std::size_t i) const;
    std::uint16_t Kind() const { return Word(0); }
    std::uint16_t Code() const { return Word(1); }
    // The words present after a header of `header` words.
    std::size_t WordsAfter(std::size_t header) const {
        return Words() > header ? Words() - header : 0;
    }
    // The length word at `at`, cut to the words present after a header of `header` words; a cut
    // is reported through Erro (level 4) with `report`.
    std::uint16_t Bounded(std::size_t at, std::size_t header, const char* report) const;
    // `count` words from word `from` on (zeros beyond the bytes received).
    std::vector<std::uint16_t> WordsFrom(std::size_t from, std::size_t count) const;

    // A whole frame (start byte, length, payload) for the given words; false when the payload
    // does not fit the 16-bit length.
    static bool Encode(const std::uint16_t* words, std::size_t count,
                       std::vector<std::uint8_t>& out);

private:
    const std::uint8_t* bytes_;
    std::size_t n_;
};
