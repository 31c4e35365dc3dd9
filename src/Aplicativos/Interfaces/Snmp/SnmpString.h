#pragma once
// OCTET STRING, or an application-tagged one (number 0 gives universal 4, any other number
// [APPLICATION number], primitive). The octets are a copy and may hold NULs; a null text is an
// unset value, encoded with no octets.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class SnmpString : public BER_Type {
public:
    explicit SnmpString(const char* text = nullptr, std::uint32_t number = 0);

    void Set(const char* text);
    void Set(const std::uint8_t* bytes, std::uint32_t n);
    bool IsSet() const { return set_; }
    // The octets followed by a NUL (an empty text when unset).
    const char* Text() const { return octets_.c_str(); }
    std::uint32_t Length() const { return static_cast<std::uint32_t>(octets_.size()); }
    const std::string& Octets() const { return octets_; }

private:
    std::string octets_;
    bool set_ = false;
};

void Encode(BER_Buffer& buffer, const SnmpString& value);
// Throws BER_Error kTagMismatch for another identifier.
void Decode(SnmpString& value, BER_Buffer& buffer);
