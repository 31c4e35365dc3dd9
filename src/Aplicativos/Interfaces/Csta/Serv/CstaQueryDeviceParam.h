#pragma once
// The query-device argument: SEQUENCE { device DeviceID, feature QueryDeviceFeature,
// CommonArguments OPT }.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/QueryDeviceFeature.h"

class CstaQueryDeviceParam {
public:
    explicit CstaQueryDeviceParam(std::uint32_t op) : opcode(op) {}

    // Throws CstaRejectProblem (or BER_Error) for an argument the service refuses.
    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    DeviceID device;
    QueryDeviceFeature feature;
    CstaArgumentTail tail{0};
};
