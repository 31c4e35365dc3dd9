/*
 * Reads little-endian 16-bit words out of one received payload without going past its n_ bytes,
 * cuts declared length words to the words actually present, and builds whole outgoing frames from
 * word arrays.
 */
#include "Aplicativos/Interfaces/ToolServer/ToolFrame.h"

#include "RTOS/Erro.h"

// Example: with n_ = 5, Word(2) takes byte 4 as its low byte and 0 as its high byte, and Word(3)
// starts at byte 6, so it reads 0.
std::uint16_t ToolFrame::Word(std::size_t i) const {
    const std::size_t at = 2 * i;
    if (at >= n_) return 0;
    const std::uint16_t low = bytes_[at];
    const std::uint16_t high = at + 1 < n_ ? bytes_[at + 1] : 0;
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint16_t ToolFrame::Bounded(std::size_t at, std::size_t header, const char* report) const {
    const std::uint16_t length = Word(at);
    const std::size_t bound = WordsAfter(header);
    if (length <= bound) return length;
    Erro(4, "%s", report);
    return static_cast<std::uint16_t>(bound);
}

std::vector<std::uint16_t> ToolFrame::WordsFrom(std::size_t from, std::size_t count) const {
    std::vector<std::uint16_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = Word(from + i);
    return out;
}

bool ToolFrame::Encode(const std::uint16_t* words, std::size_t count,
                       std::vector<std::uint8_t>& out) {
    out.clear();
    // The limit of 32767 words keeps 2 * count at most 65534, so the byte length always fits the
    // 16-bit length field.
    if (count > kMaxPayloadWords) return false;
    const std::size_t n = 2 * count;
    out.resize(kHeaderBytes + n);
    out[0] = kStart;
    out[1] = static_cast<std::uint8_t>(n & 0xFF);
    out[2] = static_cast<std::uint8_t>(n >> 8);
    for (std::size_t i = 0; i < count; ++i) {
        out[kHeaderBytes + 2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        out[kHeaderBytes + 2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    return true;
}
