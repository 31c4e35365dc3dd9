#pragma once
// The maintenance events: [CONTEXT 0] backInService or [CONTEXT 1] outOfService, each
// SEQUENCE { device DeviceID, cause EventCause OPTIONAL }.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventCause.h"

class CstaMaintenanceEvents {
public:
    static constexpr std::uint32_t kNone = 255;
    static constexpr std::uint32_t kBackInService = 0;
    static constexpr std::uint32_t kOutOfService = 1;

    std::uint32_t type = kNone;
    DeviceID device;
    EventCause cause;
};

// No type throws CstaInternalError "Erro: Não foi definifo o CallType"; a type beyond the table
// writes an empty wrapper.
void Encode(BER_Buffer& buffer, const CstaMaintenanceEvents& value);
