/*
 * Converts between payload words and their little-endian byte view, and reads fixed-width numbers
 * at byte offsets. Every read checks the end first, so a field out of range comes back as 0. The
 * word-based readers are built on ByteAt, so a field cut off by the end keeps the bytes that are
 * there. The byte-based readers need the whole field inside the buffer.
 */
#include "Aplicativos/Cti/CtiBytes.h"

std::vector<std::uint8_t> CtiBytes::FromWords(const std::uint16_t* words, std::uint32_t count) {
    std::vector<std::uint8_t> out;
    if (words == nullptr) return out;
    // Two bytes per word; widening to size_t keeps count * 2 from wrapping in 32 bits.
    out.resize(static_cast<std::size_t>(count) * 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    return out;
}

std::vector<std::uint16_t> CtiBytes::ToWords(const std::uint8_t* bytes, std::uint32_t n) {
    // Rounds up so an odd count gets a last word of its own: n = 3 gives 2 words. When bytes is
    // null those words stay zero.
    std::vector<std::uint16_t> out((n + 1) / 2, 0);
    if (bytes == nullptr) return out;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Even byte indexes fill the low half and odd ones the high half: byte 3 lands in word 1,
        // shifted by 8.
        const auto shift = (i % 2) * 8;
        out[i / 2] = static_cast<std::uint16_t>(out[i / 2] | (bytes[i] << shift));
    }
    return out;
}

std::uint8_t CtiBytes::ByteAt(const std::uint16_t* words, std::uint32_t count,
                              std::uint32_t offset) {
    // offset / 2 is the word holding the byte, so any offset at or past count * 2 reads as 0.
    if (words == nullptr || offset / 2 >= count) return 0;
    const std::uint16_t w = words[offset / 2];
    return static_cast<std::uint8_t>(offset % 2 == 0 ? (w & 0xFF) : (w >> 8));
}

std::uint16_t CtiBytes::U16At(const std::uint16_t* words, std::uint32_t count,
                              std::uint32_t offset) {
    return static_cast<std::uint16_t>(ByteAt(words, count, offset) |
                                      (ByteAt(words, count, offset + 1) << 8));
}

std::uint32_t CtiBytes::U32At(const std::uint16_t* words, std::uint32_t count,
                              std::uint32_t offset) {
    // Low half first; a field crossing the end keeps its in-range bytes and the rest read as 0.
    return static_cast<std::uint32_t>(U16At(words, count, offset)) |
           (static_cast<std::uint32_t>(U16At(words, count, offset + 2)) << 16);
}

std::uint16_t CtiBytes::U16At(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t offset) {
    // offset >= n is tested first so n - offset cannot wrap; a field not wholly inside n reads as
    // 0.
    if (bytes == nullptr || offset >= n || n - offset < 2) return 0;
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t CtiBytes::U32At(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t offset) {
    if (bytes == nullptr || offset >= n || n - offset < 4) return 0;
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

std::string CtiBytes::TextAt(const std::uint16_t* words, std::uint32_t count, std::uint32_t offset,
                             std::uint32_t size, std::size_t maxChars) {
    std::string out;
    for (std::uint32_t i = 0; i < size && out.size() < maxChars; ++i) {
        const std::uint8_t b = ByteAt(words, count, offset + i);
        if (b == 0) break;
        out.push_back(static_cast<char>(b));
    }
    return out;
}
