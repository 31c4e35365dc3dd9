#pragma once
// The feature a call-completion request names: [CONTEXT n] holding ConnectionID contents; the
// tag number is the choice, taken without a check.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

class FeatureInfo : public BER_Type {
public:
    static constexpr std::uint32_t kNone = 255;

    FeatureInfo();

    std::uint32_t choice = kNone;
    ConnectionID connection;
};

void Decode(FeatureInfo& value, BER_Buffer& buffer);
