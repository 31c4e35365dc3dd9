#pragma once
// SEQUENCE { forwardingType ForwardingType, forwardDN IA5String OPTIONAL }.

#include "Aplicativos/Interfaces/Csta/Ber/BER_IA5String.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ForwardingType.h"

class ForwardParameter : public BER_Type {
public:
    ForwardParameter();

    ForwardingType forwardingType;
    BER_IA5String forwardDN;
};

void EncodeContents(BER_Buffer& buffer, const ForwardParameter& value);
void Encode(BER_Buffer& buffer, const ForwardParameter& value);
// Elements with other identifiers throw general problem 2.
void DecodeContents(ForwardParameter& value, BER_Buffer& buffer);
