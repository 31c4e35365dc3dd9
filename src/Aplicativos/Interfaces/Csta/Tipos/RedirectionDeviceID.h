#pragma once
// The last redirection device: a TaggedDeviceID under [APPLICATION 4] constructed.

#include "Aplicativos/Interfaces/Csta/Tipos/TaggedDeviceID.h"

class RedirectionDeviceID : public TaggedDeviceID {
public:
    static constexpr std::uint32_t kApplicationNumber = 4;
    RedirectionDeviceID() : TaggedDeviceID(kApplicationNumber) {}
};
