/*
 * Keeps the text in a std::string with a flag separate from its emptiness, so an empty text can
 * still count as set.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_IA5StringValue.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

void BER_IA5StringValue::Set(const char* text) {
    if (text == nullptr) {
        Clear();
        return;
    }
    text_.assign(text);
    set_ = true;
}

void BER_IA5StringValue::Set(const char* text, std::uint32_t n) {
    if (text == nullptr) {
        Clear();
        return;
    }
    // Copies exactly n bytes, embedded zeros included.
    text_.assign(text, n);
    set_ = true;
}

void Encode(BER_Buffer& buffer, const BER_IA5StringValue& value) {
    BER_EncodeString(buffer, value.Text(), value.Length());
}

void Decode(BER_IA5StringValue& value, BER_Buffer& buffer) {
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    // Take returns a pointer into the buffer's block even for length 0, so an empty contents also
    // marks the value set. The text is copied, so it stays valid after the buffer is gone.
    value.Set(reinterpret_cast<const char*>(buffer.Take(length)), length);
}
