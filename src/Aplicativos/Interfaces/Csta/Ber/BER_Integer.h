#pragma once
// INTEGER of 32 bits.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_IntegerValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class BER_Integer : public BER_Type {
public:
    BER_Integer();
    void Set(std::int32_t v) { value.Set(v); }
    // Zero-extended: 65535 encodes as 02 03 00 FF FF.
    void Set(std::uint16_t v) { value.Set(static_cast<std::int32_t>(v)); }
    std::int32_t Get() const { return value.Get(); }
    bool IsSet() const { return value.IsSet(); }

    BER_IntegerValue value;
};

void Encode(BER_Buffer& buffer, const BER_Integer& value);
// Throws BER_Error kTagMismatch for another identifier.
void Decode(BER_Integer& value, BER_Buffer& buffer);
