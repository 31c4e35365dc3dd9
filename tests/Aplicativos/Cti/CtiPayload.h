#pragma once
// Builds an exchange payload the way the exchange writes it: little-endian numbers and
// NUL-terminated texts, one after the other.

#include <cstdint>
#include <string>
#include <vector>

class CtiPayload {
public:
    CtiPayload& U16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    CtiPayload& U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v & 0xFFFF));
        return U16(static_cast<std::uint16_t>(v >> 16));
    }
    CtiPayload& Text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    // A fixed field of `size` bytes holding the text, zero-filled.
    CtiPayload& Field(const std::string& s, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            bytes.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
        return *this;
    }
    std::vector<std::uint16_t> Words() const {
        std::vector<std::uint16_t> w((bytes.size() + 1) / 2, 0);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            w[i / 2] = static_cast<std::uint16_t>(w[i / 2] | (bytes[i] << (8 * (i % 2))));
        return w;
    }
    const std::uint8_t* Data() const { return bytes.data(); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes.size()); }

    std::vector<std::uint8_t> bytes;
};
