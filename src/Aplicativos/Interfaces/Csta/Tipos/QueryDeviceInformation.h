#pragma once
// The answer to a device query, a CHOICE by [CONTEXT n]:
//   0, 1, 6 to 9  BOOLEAN contents, primitive
//   2             ListForwardParameters, constructed
//   4             DeviceInfo, constructed
//   5, 10         INTEGER contents of a u16, primitive

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/DeviceInfo.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ListForwardParameters.h"

class QueryDeviceInformation : public BER_Type {
public:
    static constexpr std::uint32_t kNone = 255;
    static constexpr std::uint32_t kForwarding = 2;
    static constexpr std::uint32_t kDeviceInfo = 4;

    QueryDeviceInformation();

    std::uint32_t choice = kNone;
    bool flag = false;
    std::uint16_t value = 0;
    ListForwardParameters forwarding;
    DeviceInfo deviceInfo;
};

// Choice 3, none or any other value throws CstaInternalError
// "Erro ao criar QueryDeviceInformation".
void Encode(BER_Buffer& buffer, const QueryDeviceInformation& value);
