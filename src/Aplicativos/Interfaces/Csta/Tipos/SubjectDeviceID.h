#pragma once
// The subject device: a TaggedDeviceID under [APPLICATION 3] constructed.

#include "Aplicativos/Interfaces/Csta/Tipos/TaggedDeviceID.h"

class SubjectDeviceID : public TaggedDeviceID {
public:
    static constexpr std::uint32_t kApplicationNumber = 3;
    SubjectDeviceID() : TaggedDeviceID(kApplicationNumber) {}
};
