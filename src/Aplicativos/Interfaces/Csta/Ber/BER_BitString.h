#pragma once
// BIT STRING (see BER_BitStringValue).

#include "Aplicativos/Interfaces/Csta/Ber/BER_BitStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class BER_BitString : public BER_Type {
public:
    BER_BitString();

    BER_BitStringValue value;
};

void Encode(BER_Buffer& buffer, const BER_BitString& value);
// Throws BER_Error kTagMismatch for another identifier.
void Decode(BER_BitString& value, BER_Buffer& buffer);
