#pragma once
// The events a monitor leaves out: SEQUENCE of fixed flag strings, every element always written,
// in this wire order (clients rely on it, although [5] comes before [4]):
//   [0] call (14 flags)  [1] feature (8)  [2] agent (6)  [3] maintenance (2)
//   [5] voice unit (7)   [4] private BOOLEAN

#include "Aplicativos/Interfaces/Csta/Ber/BER_FlagString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class MonitorFilter : public BER_Type {
public:
    static constexpr std::uint32_t kCall = 0;
    static constexpr std::uint32_t kFeature = 1;
    static constexpr std::uint32_t kAgent = 2;
    static constexpr std::uint32_t kMaintenance = 3;
    static constexpr std::uint32_t kPrivate = 4;
    static constexpr std::uint32_t kVoiceUnit = 5;

    MonitorFilter();

    BER_FlagString14 call;
    BER_FlagString8 feature;
    BER_FlagString6 agent;
    BER_FlagString2 maintenance;
    BER_FlagString7 voiceUnit;
    bool privateFilter = false;
};

void EncodeContents(BER_Buffer& buffer, const MonitorFilter& value);
void Encode(BER_Buffer& buffer, const MonitorFilter& value);
// Elements other than [0] to [5] primitive throw general problem 2.
void DecodeContents(MonitorFilter& value, BER_Buffer& buffer);
void Decode(MonitorFilter& value, BER_Buffer& buffer);
