#pragma once
// The security element of CommonArguments ([CONTEXT 0] constructed): only its timestamp
// (a UTCTime) is kept; other elements are read and dropped.

#include <ctime>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class SecurityData : public BER_Type {
public:
    // tm_year of an absent timestamp.
    static constexpr int kNoYear = 0xFFFF;

    SecurityData();

    bool IsSet() const { return timestamp.tm_year != kNoYear; }

    std::tm timestamp{};
};

// The timestamp (when set) and the length.
void EncodeContents(BER_Buffer& buffer, const SecurityData& value);
void DecodeContents(SecurityData& value, BER_Buffer& buffer);
