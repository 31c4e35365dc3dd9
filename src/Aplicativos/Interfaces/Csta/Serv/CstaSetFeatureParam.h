#pragma once
// The set-feature argument: SEQUENCE { device DeviceID, feature SetDeviceFeature,
// MediaCallCharacteristics OPT, CommonArguments OPT }.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SetDeviceFeature.h"

class CstaSetFeatureParam {
public:
    explicit CstaSetFeatureParam(std::uint32_t op) : opcode(op) {}

    // Throws CstaRejectProblem (or BER_Error) for an argument the service refuses.
    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    DeviceID device;
    SetDeviceFeature feature;
    CstaArgumentTail tail{CstaArgumentTail::kMedia};
};
