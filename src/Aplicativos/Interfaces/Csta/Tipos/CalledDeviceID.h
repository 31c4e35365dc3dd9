#pragma once
// The called device: a TaggedDeviceID under [APPLICATION 2] constructed.

#include "Aplicativos/Interfaces/Csta/Tipos/TaggedDeviceID.h"

class CalledDeviceID : public TaggedDeviceID {
public:
    static constexpr std::uint32_t kApplicationNumber = 2;
    CalledDeviceID() : TaggedDeviceID(kApplicationNumber) {}
};
