#pragma once
// The text carried by the text fields of CSTA arguments (an OCTET STRING on the wire).

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class BER_StringValue {
public:
    // Replaces the text with a copy; a null text clears it.
    void Set(const char* text);
    void Set(const char* text, std::uint32_t n);
    void Clear() {
        text_.clear();
        set_ = false;
    }

    bool IsSet() const { return set_; }
    std::uint32_t Length() const { return static_cast<std::uint32_t>(text_.size()); }
    // The text, or an empty text when unset.
    const char* Text() const { return text_.c_str(); }

private:
    std::string text_;
    bool set_ = false;
};

// Contents and length alone.
void Encode(BER_Buffer& buffer, const BER_StringValue& value);
void Decode(BER_StringValue& value, BER_Buffer& buffer);
