#pragma once
// ENUMERATED: the cause of an event.

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEnumerated.h"

class EventCause : public CstaEnumerated {
public:
    EventCause() : CstaEnumerated(BER_Tag::kUniversal, kBerEnumerated) {}
};
