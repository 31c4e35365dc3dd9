#pragma once
// One exchange device of the private answer: SEQUENCE { deviceType ENUMERATED, name IA5String,
// flag BOOLEAN, number INTEGER }, all four present, in that order.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_IA5StringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class PrivateDeviceEntry : public BER_Type {
public:
    static constexpr std::uint32_t kNoType = 255;

    PrivateDeviceEntry();

    std::uint32_t deviceType = kNoType;
    BER_IA5StringValue name;
    bool flag = false;
    std::int32_t deviceNumber = 0;
};

void EncodeContents(BER_Buffer& buffer, const PrivateDeviceEntry& value);
void Encode(BER_Buffer& buffer, const PrivateDeviceEntry& value);
// A missing, misplaced or trailing element throws general problem 2.
void DecodeContents(PrivateDeviceEntry& value, BER_Buffer& buffer);
void Decode(PrivateDeviceEntry& value, BER_Buffer& buffer);
