#pragma once
// IA5String.

#include "Aplicativos/Interfaces/Csta/Ber/BER_IA5StringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class BER_IA5String : public BER_Type {
public:
    BER_IA5String();
    // A null text clears it.
    void Set(const char* text) { value.Set(text); }
    const char* Text() const { return value.Text(); }
    bool IsSet() const { return value.IsSet(); }

    BER_IA5StringValue value;
};

void Encode(BER_Buffer& buffer, const BER_IA5String& value);
// Throws BER_Error kTagMismatch for another identifier.
void Decode(BER_IA5String& value, BER_Buffer& buffer);
