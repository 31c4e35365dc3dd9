#pragma once
// ObjectSyntax, the value of a variable binding, held as the tag of the value and its text:
//
//   tag               kind                text
//   universal 2       INTEGER             decimal
//   universal 4       OCTET STRING        the octets
//   universal 5       NULL                none
//   universal 6       OBJECT IDENTIFIER   dotted ("iso.3.6.1...")
//   application 1-3   Counter, Gauge,     decimal (unsigned 32 bits)
//                     TimeTicks
//   application 4     Opaque              the octets
//
// Any other identifier is read past and leaves the value without text; a value without text is
// encoded as NULL (05 00).

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class SnmpObjectSyntax : public BER_Type {
public:
    static constexpr std::uint32_t kCounter = 1;
    static constexpr std::uint32_t kGauge = 2;
    static constexpr std::uint32_t kTimeTicks = 3;
    static constexpr std::uint32_t kOpaque = 4;

    // NULL.
    SnmpObjectSyntax();

    // An INTEGER held as its decimal text.
    void SetInteger(std::int32_t value);
    // An OCTET STRING; a null text makes NULL.
    void SetString(const char* text);
    void SetOctets(const std::uint8_t* bytes, std::uint32_t n);
    void SetNull();
    // A value of the given identifier with this text (no checks: the encoder throws BER_Error
    // kBadContents for a text that does not fit the tag).
    void SetValue(const BER_Tag& tag, const std::string& text);

    bool HasText() const { return hasText_; }
    // The text, or null when the value has none (NULL, an unknown tag).
    const char* Text() const { return hasText_ ? text_.c_str() : nullptr; }
    const std::string& Octets() const { return text_; }
    bool IsNull() const { return !hasText_; }
    bool IsInteger() const { return TagMatches(BER_Tag::kUniversal, false, 2); }
    bool IsOctetString() const { return TagMatches(BER_Tag::kUniversal, false, 4); }

    // The text as a decimal number; 0 when it is not one.
    std::int32_t GetInteger() const;
    // The text as a decimal 32-bit number (optional sign, digits only, within the i32 range);
    // false when it is not one.
    bool GetInteger(std::int32_t& value) const;

private:
    std::string text_;
    bool hasText_ = false;
};

void Encode(BER_Buffer& buffer, const SnmpObjectSyntax& value);
void Decode(SnmpObjectSyntax& value, BER_Buffer& buffer);
