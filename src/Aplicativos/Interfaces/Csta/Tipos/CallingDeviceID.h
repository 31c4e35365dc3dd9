#pragma once
// The calling device: a TaggedDeviceID under [APPLICATION 1] constructed.

#include "Aplicativos/Interfaces/Csta/Tipos/TaggedDeviceID.h"

class CallingDeviceID : public TaggedDeviceID {
public:
    static constexpr std::uint32_t kApplicationNumber = 1;
    CallingDeviceID() : TaggedDeviceID(kApplicationNumber) {}
};
