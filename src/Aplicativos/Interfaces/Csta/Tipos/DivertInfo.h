#pragma once
// How a call is diverted, a CHOICE of constructed [CONTEXT n]:
//   [0] deflect: ConnectionID callToBeDiverted, CalledDeviceID newDestination
//   [1] pickup:  ConnectionID callToBePickedUp, DeviceID requestingDevice
//   [2] group:   DeviceID requestingDevice

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CalledDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

class DivertInfo : public BER_Type {
public:
    static constexpr std::uint32_t kNone = 0xFFFF;
    static constexpr std::uint32_t kDeflect = 0;
    static constexpr std::uint32_t kPickup = 1;
    static constexpr std::uint32_t kGroup = 2;

    DivertInfo();

    std::uint32_t choice = kNone;
    ConnectionID connection;
    CalledDeviceID newDestination;
    DeviceID requestingDevice;
};

// Another class, form or alternative throws general problem 2.
void Decode(DivertInfo& value, BER_Buffer& buffer);
