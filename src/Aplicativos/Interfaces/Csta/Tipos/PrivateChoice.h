#pragma once
// The private data proper: [CONTEXT 0] a PrivateRequest, or [CONTEXT 1] a PrivateAnswer, each
// constructed around the alternative's own element.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateAnswer.h"
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateRequest.h"

class PrivateChoice : public BER_Type {
public:
    static constexpr std::uint32_t kNone = 255;
    static constexpr std::uint32_t kRequest = 0;
    static constexpr std::uint32_t kAnswer = 1;

    PrivateChoice();

    // The request when its kind is set, else the answer when its kind is set, else kNone.
    std::uint32_t Chosen() const;

    PrivateRequest request;
    PrivateAnswer answer;
};

// Throws general problem 2 when neither alternative is chosen.
void Encode(BER_Buffer& buffer, const PrivateChoice& value);
// Another alternative throws general problem 2.
void Decode(PrivateChoice& value, BER_Buffer& buffer);
