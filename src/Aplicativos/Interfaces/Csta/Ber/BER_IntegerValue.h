#pragma once
// A 32-bit INTEGER value that remembers whether it was ever set.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class BER_IntegerValue {
public:
    void Set(std::int32_t value) {
        value_ = value;
        present_ = true;
    }
    std::int32_t Get() const { return value_; }
    bool IsSet() const { return present_; }
    void Clear() {
        value_ = 0;
        present_ = false;
    }

private:
    std::int32_t value_ = 0;
    bool present_ = false;
};

// Contents and length alone.
void Encode(BER_Buffer& buffer, const BER_IntegerValue& value);
void Decode(BER_IntegerValue& value, BER_Buffer& buffer);
