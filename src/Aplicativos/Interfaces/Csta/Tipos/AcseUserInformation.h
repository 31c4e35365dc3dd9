#pragma once
// The user-information element ([30]) of AARQ and RLRQ, read and not used further:
//   BE { 28 { [OBJECT IDENTIFIER] A0 { identifier length  BIT STRING version,
//                                      service list, service list } } }
// A service list is a SEQUENCE of BIT STRINGs tagged [0] to [6]; a tag above 6 ends it.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class AcseUserInformation {
public:
    static constexpr std::uint32_t kTag = 30;
    static constexpr std::uint32_t kServiceLists = 2;
    static constexpr std::uint32_t kServiceStrings = 7;

    bool version[2] = {false, false};
    // Flags received per service list and BIT STRING tag.
    std::uint32_t serviceBits[kServiceLists][kServiceStrings] = {};
};

// From the [30] element's length on.
void DecodeContents(AcseUserInformation& value, BER_Buffer& buffer);
