#pragma once
// The state of a connection as its own device sees it: [APPLICATION 14] ENUMERATED
// (0 null, 1 initiated, 2 alerting, 3 connected, 4 hold, 5 queued, 6 fail).

#include "Aplicativos/Interfaces/Csta/Tipos/CstaEnumerated.h"

class LocalConnectionState : public CstaEnumerated {
public:
    static constexpr std::uint32_t kApplicationNumber = 14;
    LocalConnectionState() : CstaEnumerated(BER_Tag::kApplication, kApplicationNumber) {}
};
