#pragma once
// The voice-unit events, a CHOICE of SEQUENCEs wrapped in [CONTEXT n] constructed (the server
// produces none yet): connection ConnectionID, message OCTET STRING, then the optional
// [CONTEXT i] INTEGERs of the alternative (n = 0: [0] to [2]; 1 to 5: [0], [1]; 6: [0] to [3]),
// then cause OPTIONAL.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_IntegerValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_String.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventCause.h"

class CstaVoiceUnitEvents {
public:
    static constexpr std::uint32_t kNone = 255;
    static constexpr std::uint32_t kMaxValues = 4;

    std::uint32_t type = kNone;
    ConnectionID connection;
    BER_String message;
    BER_IntegerValue values[kMaxValues];
    EventCause cause;
};

// No type throws CstaInternalError "Erro: Não foi definifo o CallType"; a type beyond the table
// writes an empty wrapper.
void Encode(BER_Buffer& buffer, const CstaVoiceUnitEvents& value);
