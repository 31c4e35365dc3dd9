#pragma once
// ENUMERATED: the kind of a device (always set by whoever fills it).

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEnumerated.h"

class DeviceType : public CstaEnumerated {
public:
    DeviceType() : CstaEnumerated(BER_Tag::kUniversal, kBerEnumerated) {}
};
