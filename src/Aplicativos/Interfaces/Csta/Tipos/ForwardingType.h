#pragma once
// ENUMERATED forwarding type: value = 2 x kind + off.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class ForwardingType : public BER_Type {
public:
    ForwardingType();

    std::uint8_t kind = 0;  // 7 bits
    bool off = true;
};

void Encode(BER_Buffer& buffer, const ForwardingType& value);
// Another identifier throws general problem 2.
void Decode(ForwardingType& value, BER_Buffer& buffer);
