#pragma once
// ENUMERATED carried as the INTEGER contents of its low 16 bits; kAbsent until set.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class BER_Enumerated : public BER_Type {
public:
    static constexpr std::uint32_t kAbsent = 65535;

    BER_Enumerated();
    void Set(std::uint32_t v) { value = v; }
    std::uint32_t Get() const { return value; }
    bool IsSet() const { return value != kAbsent; }

    std::uint32_t value = kAbsent;
};

void Encode(BER_Buffer& buffer, const BER_Enumerated& value);
// Throws BER_Error kTagMismatch for another identifier.
void Decode(BER_Enumerated& value, BER_Buffer& buffer);
// Contents and length alone, for owners that check the identifier themselves.
void DecodeContents(BER_Enumerated& value, BER_Buffer& buffer);
