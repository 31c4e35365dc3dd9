#pragma once
// The ENUMERATED values of the CSTA types: one u32 (kAbsent until set) carried as the INTEGER
// contents of its low 16 bits under the type's own identifier.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class CstaEnumerated : public BER_Type {
public:
    static constexpr std::uint32_t kAbsent = 255;

    bool IsSet() const { return value != kAbsent; }

    std::uint32_t value = kAbsent;

protected:
    CstaEnumerated(std::uint8_t cls, std::uint32_t number) : BER_Type(cls, false, number) {}
};

void Encode(BER_Buffer& buffer, const CstaEnumerated& value);
void DecodeContents(CstaEnumerated& value, BER_Buffer& buffer);
// Another identifier throws general problem 2.
void Decode(CstaEnumerated& value, BER_Buffer& buffer);
