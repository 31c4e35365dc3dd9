#pragma once
// The text of an IA5String, unset until something is stored.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class BER_IA5StringValue {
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
void Encode(BER_Buffer& buffer, const BER_IA5StringValue& value);
void Decode(BER_IA5StringValue& value, BER_Buffer& buffer);
