#pragma once
// The octets of an OCTET STRING, unset until something is stored. The octets are always followed
// by a NUL, so a text stored in them reads back as a C string.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class BER_OctetStringValue {
public:
    // Copies `length` bytes (none when `bytes` is null).
    void Set(std::uint32_t length, const std::uint8_t* bytes);
    // Two octets, high octet first.
    void SetUInt16(std::uint16_t value);
    // The text's characters without the terminator; a null text clears the value.
    void SetText(const char* text);
    void Clear() {
        bytes_.clear();
        set_ = false;
    }

    bool IsSet() const { return set_; }
    std::uint32_t Length() const { return static_cast<std::uint32_t>(bytes_.size()); }
    const std::uint8_t* Data() const {
        return reinterpret_cast<const std::uint8_t*>(bytes_.data());
    }
    // The octets followed by a NUL; an empty text when unset.
    const char* Text() const { return bytes_.c_str(); }

private:
    std::string bytes_;
    bool set_ = false;
};

// Contents and length alone.
void Encode(BER_Buffer& buffer, const BER_OctetStringValue& value);
void Decode(BER_OctetStringValue& value, BER_Buffer& buffer);
