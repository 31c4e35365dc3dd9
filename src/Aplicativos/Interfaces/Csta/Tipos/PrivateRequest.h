#pragma once
// The private request: [CONTEXT 0] with no contents (a query), or [CONTEXT 1] INTEGER contents
// (an escape value).

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class PrivateRequest : public BER_Type {
public:
    static constexpr std::uint32_t kNone = 255;
    static constexpr std::uint32_t kQuery = 0;
    static constexpr std::uint32_t kEscapeValue = 1;

    PrivateRequest();

    std::uint32_t kind = kNone;
    std::int32_t value = 0;
};

// The chosen alternative with its identifier; nothing when no kind is set.
void EncodeContents(BER_Buffer& buffer, const PrivateRequest& value);
// Reads one alternative; another throws general problem 2.
void DecodeContents(PrivateRequest& value, BER_Buffer& buffer);
