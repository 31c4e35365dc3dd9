/*
 * Wraps a BER_OctetStringValue with the universal OCTET STRING identifier. The forwarding members
 * store raw octets or a C text and read them back as text, while the public value gives direct
 * access to length and data.
 */
#pragma once
// OCTET STRING holding any octets.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class BER_OctetString : public BER_Type {
public:
    BER_OctetString();
    void SetText(const char* text) { value.SetText(text); }
    void Set(std::uint32_t length, const std::uint8_t* bytes) { value.Set(length, bytes); }
    const char* Text() const { return value.Text(); }
    bool IsSet() const { return value.IsSet(); }

    BER_OctetStringValue value;
};

void Encode(BER_Buffer& buffer, const BER_OctetString& value);
// Throws BER_Error kTagMismatch for another identifier.
void Decode(BER_OctetString& value, BER_Buffer& buffer);
