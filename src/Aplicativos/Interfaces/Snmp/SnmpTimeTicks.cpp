/*
 * Encodes and decodes TimeTicks, either a fixed value or the clock read at encoding time; a
 * decoded value is always fixed, because Set clears the clock flag.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpTimeTicks.h"

#include <ctime>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

namespace {
constexpr std::uint32_t kTimeTicksTag = 3;
}

SnmpTimeTicks::SnmpTimeTicks() : BER_Type(BER_Tag::kApplication, false, kTimeTicksTag) {}

SnmpTimeTicks::SnmpTimeTicks(std::uint32_t value)
    : BER_Type(BER_Tag::kApplication, false, kTimeTicksTag), value_(value), now_(false) {}

std::uint32_t SnmpTimeTicks::Value() const {
    if (!now_) return value_;
    // A time before 1970 gives 0; later times are cut to their low 32 bits by the cast.
    const std::time_t now = std::time(nullptr);
    return now < 0 ? 0 : static_cast<std::uint32_t>(now);
}

void Encode(BER_Buffer& buffer, const SnmpTimeTicks& value) {
    BER_EncodeUnsigned(buffer, value.Value());
    value.EncodeTag(buffer);
}

void Decode(SnmpTimeTicks& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    std::uint32_t v = 0;
    BER_DecodeUnsigned(v, buffer);
    value.Set(v);
}
