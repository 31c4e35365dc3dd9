#pragma once
// The console's private events, a CHOICE wrapped in [CONTEXT n] constructed:
//   0  SEQUENCE { connection ConnectionID, data OCTET STRING, cause OPTIONAL }
//   1  SEQUENCE { connection ConnectionID, device DeviceID }
//   2  SEQUENCE { deviceB DeviceID, deviceA DeviceID }   (deviceB first on the wire)
//   3  an INTEGER alone (no SEQUENCE): the u16 value

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_String.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventCause.h"

class CstaPrivateEvents {
public:
    static constexpr std::uint32_t kNone = 255;

    std::uint32_t type = kNone;
    ConnectionID connection;
    BER_String data;
    EventCause cause;
    DeviceID device;   // alternative 1, and deviceA of alternative 2
    DeviceID deviceB;  // alternative 2
    std::uint32_t value = 0;
};

// No type throws CstaInternalError "Erro: Não foi definido o PrivateEventType"; a type beyond
// the table writes an empty wrapper.
void Encode(BER_Buffer& buffer, const CstaPrivateEvents& value);
