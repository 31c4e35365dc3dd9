#pragma once
// INTEGER, or an application-tagged integer (number 0 gives universal 2, any other number
// [APPLICATION number], primitive).

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_IntegerValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class SnmpInteger : public BER_Type {
public:
    explicit SnmpInteger(std::int32_t value = 0, std::uint32_t number = 0);

    void Set(std::int32_t v) { value.Set(v); }
    std::int32_t Get() const { return value.Get(); }

    BER_IntegerValue value;
};

void Encode(BER_Buffer& buffer, const SnmpInteger& value);
// Throws BER_Error kTagMismatch for another identifier.
void Decode(SnmpInteger& value, BER_Buffer& buffer);
