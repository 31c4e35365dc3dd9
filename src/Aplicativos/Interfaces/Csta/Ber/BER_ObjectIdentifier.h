#pragma once
// OBJECT IDENTIFIER held as dotted text (see BER_ObjectIdentifierValue).

#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifierValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class BER_ObjectIdentifier : public BER_Type {
public:
    BER_ObjectIdentifier();
    void Set(const char* text) { value.Set(text); }
    const char* Text() const { return value.Text(); }

    BER_ObjectIdentifierValue value;
};

void Encode(BER_Buffer& buffer, const BER_ObjectIdentifier& value);
// Throws BER_Error kTagMismatch for another identifier.
void Decode(BER_ObjectIdentifier& value, BER_Buffer& buffer);
