/*
 * Reads integers and texts in sequence from a payload, advancing one shared position; a read that
 * would overrun moves the position to the end and sets the short flag, so every later read returns
 * 0 or an empty text.
 */
#include "Aplicativos/Cti/MessagesPabxToClient.h"

std::uint16_t MessagesPabxToClient::U16() {
    if (Remaining() < 2) {
        position_ = length_;
        short_ = true;
        return 0;
    }
    const std::uint16_t v =
        static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
    position_ += 2;
    return v;
}

std::uint32_t MessagesPabxToClient::U32() {
    // The whole width is checked first, so a 3-byte tail yields 0 instead of one word read and one
    // missing.
    if (Remaining() < 4) {
        position_ = length_;
        short_ = true;
        return 0;
    }
    const std::uint32_t lo = U16();
    const std::uint32_t hi = U16();
    return lo | (hi << 16);
}

std::string MessagesPabxToClient::Text(std::size_t maxChars) {
    std::string out;
    std::uint32_t end = position_;
    while (end < length_ && data_[end] != 0)
        ++end;
    const std::size_t n = end - position_;
    out.assign(reinterpret_cast<const char*>(data_ + position_), n < maxChars ? n : maxChars);
    // A text cut to maxChars still consumes everything through its NUL, so the next field starts
    // in the right place.
    if (end < length_) {
        position_ = end + 1;  // past the NUL
    } else {
        position_ = length_;
        short_ = true;
    }
    return out;
}
