#pragma once
// The text fields of CSTA arguments: an OCTET STRING read as text. A wrong identifier here is a
// badly structured argument, answered with a ROSE Reject rather than dropped.

#include "Aplicativos/Interfaces/Csta/Ber/BER_StringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class BER_String : public BER_Type {
public:
    BER_String();
    // A null text clears it.
    void Set(const char* text) { value.Set(text); }
    const char* Text() const { return value.Text(); }
    bool IsSet() const { return value.IsSet(); }

    BER_StringValue value;
};

void Encode(BER_Buffer& buffer, const BER_String& value);
// Throws CstaRejectProblem with general problem 2 for another identifier.
void Decode(BER_String& value, BER_Buffer& buffer);
