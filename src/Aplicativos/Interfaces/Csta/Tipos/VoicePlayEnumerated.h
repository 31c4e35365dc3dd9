#pragma once
// ENUMERATED: the play mode of a voice unit.

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEnumerated.h"

class VoicePlayEnumerated : public CstaEnumerated {
public:
    VoicePlayEnumerated() : CstaEnumerated(BER_Tag::kUniversal, kBerEnumerated) {}
};
