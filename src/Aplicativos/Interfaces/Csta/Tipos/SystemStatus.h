#pragma once
// ENUMERATED: the system status of a status report.

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEnumerated.h"

class SystemStatus : public CstaEnumerated {
public:
    SystemStatus() : CstaEnumerated(BER_Tag::kUniversal, kBerEnumerated) {}
};
