#pragma once
// ENUMERATED: the device feature a query asks for.

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEnumerated.h"

class QueryDeviceFeature : public CstaEnumerated {
public:
    QueryDeviceFeature() : CstaEnumerated(BER_Tag::kUniversal, kBerEnumerated) {}
};
