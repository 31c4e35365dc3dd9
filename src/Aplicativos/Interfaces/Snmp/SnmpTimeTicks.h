#pragma once
// TimeTicks [APPLICATION 3], an unsigned 32-bit count. A trap's time stamp is the current time
// in seconds since 1970, taken when it is encoded (the console's managers read it that way).

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class SnmpTimeTicks : public BER_Type {
public:
    // Taking the current time when encoded.
    SnmpTimeTicks();
    // A fixed value.
    explicit SnmpTimeTicks(std::uint32_t value);

    void Set(std::uint32_t value) {
        value_ = value;
        now_ = false;
    }
    // The value that the next encoding writes.
    std::uint32_t Value() const;

private:
    std::uint32_t value_ = 0;
    bool now_ = true;
};

void Encode(BER_Buffer& buffer, const SnmpTimeTicks& value);
// Throws BER_Error kTagMismatch for another identifier.
void Decode(SnmpTimeTicks& value, BER_Buffer& buffer);
