#pragma once
// Two connections of one operation, a CHOICE of constructed [CONTEXT n]:
//   [0] the first only (ConnectionID contents)   [1] the second only (ConnectionID contents)
//   [2] SEQUENCE contents of both as tagged ConnectionIDs (first, second)

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

class ConnectionPair : public BER_Type {
public:
    static constexpr std::uint32_t kNone = 255;

    ConnectionPair();

    std::uint32_t choice = kNone;
    ConnectionID first;
    ConnectionID second;
};

// Another class, form or alternative throws general problem 2.
void Decode(ConnectionPair& value, BER_Buffer& buffer);
