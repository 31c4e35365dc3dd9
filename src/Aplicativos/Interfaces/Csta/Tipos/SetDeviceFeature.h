#pragma once
// The feature a set-feature request sets, a CHOICE by [CONTEXT n]:
//   [0], [1], [4] to [7]  BOOLEAN contents
//   [2]                   ForwardParameter contents
//   [3] constructed       holding an AgentParameter
//   [8]                   INTEGER contents of a u16

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AgentParameter.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ForwardParameter.h"

class SetDeviceFeature : public BER_Type {
public:
    static constexpr std::uint32_t kNone = 255;
    static constexpr std::uint32_t kForward = 2;
    static constexpr std::uint32_t kAgent = 3;
    static constexpr std::uint32_t kNumber = 8;

    SetDeviceFeature();

    std::uint32_t choice = kNone;
    bool flag = false;
    ForwardParameter forward;
    AgentParameter agent;
    std::uint16_t value = 0;
};

// A class other than context, or an alternative above 8, throws general problem 2.
void Decode(SetDeviceFeature& value, BER_Buffer& buffer);
