#pragma once
// BOOLEAN: contents FF for true and 00 for false; any nonzero octet reads as true.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class BER_Boolean : public BER_Type {
public:
    BER_Boolean();
    void Set(std::uint8_t value) { value_ = value; }
    std::uint8_t Get() const { return value_; }

private:
    std::uint8_t value_ = 0;
};

void Encode(BER_Buffer& buffer, const BER_Boolean& value);
// Throws BER_Error kTagMismatch for another identifier.
void Decode(BER_Boolean& value, BER_Buffer& buffer);
// Contents and length alone, for owners that write or check the identifier themselves.
void EncodeContents(BER_Buffer& buffer, const BER_Boolean& value);
void DecodeContents(BER_Boolean& value, BER_Buffer& buffer);
