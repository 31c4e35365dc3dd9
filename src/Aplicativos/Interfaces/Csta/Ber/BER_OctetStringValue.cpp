/*
 * Keeps the octets in a std::string, so bytes of any value, NULs included, keep their length while
 * Text still ends in a NUL. Decoding reads the length and copies that many octets from the buffer.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetStringValue.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

void BER_OctetStringValue::Set(std::uint32_t length, const std::uint8_t* bytes) {
    // A null pointer with a nonzero length stores nothing, but the value is still marked set.
    if (bytes == nullptr) length = 0;
    bytes_.assign(reinterpret_cast<const char*>(bytes), length);
    set_ = true;
}

void BER_OctetStringValue::SetUInt16(std::uint16_t value) {
    // 0x1234 is stored as the octets 12 34.
    const std::uint8_t octets[2] = {static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value)};
    Set(2, octets);
}

void BER_OctetStringValue::SetText(const char* text) {
    if (text == nullptr) {
        Clear();
        return;
    }
    // Copies up to the first NUL only.
    bytes_.assign(text);
    set_ = true;
}

void Encode(BER_Buffer& buffer, const BER_OctetStringValue& value) {
    BER_EncodeString(buffer, value.Text(), value.Length());
}

void Decode(BER_OctetStringValue& value, BER_Buffer& buffer) {
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    value.Set(length, buffer.Take(length));
}
