#pragma once
// A ReturnError whose error value is 1 and whose parameter is the CSTA universal failure: the
// category as a context-specific primitive tag [category], carrying the low 8 bits of the value
// as INTEGER contents (categories 1 to 6) or NULL contents (category 7).
//   (6, 0) for invoke id 5:   A3 09 02 01 05 02 01 01 86 01 00
//   (3, 1) for invoke id 300: A3 0A 02 02 01 2C 02 01 01 83 01 01

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Tipos/CstaResult.h"

class CstaReturnError : public CstaResult {
public:
    static constexpr std::int32_t kUniversalFailure = 1;
    static constexpr std::uint32_t kOperational = 1;
    static constexpr std::uint32_t kStateIncompatibility = 2;
    static constexpr std::uint32_t kSystemResource = 3;
    static constexpr std::uint32_t kSubscribedResource = 4;
    static constexpr std::uint32_t kPerformanceManagement = 5;
    static constexpr std::uint32_t kSecurity = 6;
    static constexpr std::uint32_t kUnspecified = 7;

    CstaReturnError(std::int32_t invokeId, std::uint32_t category, std::uint32_t value);
};
