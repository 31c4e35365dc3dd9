#pragma once
// The state of a call as a CHOICE:
//   [0] constructed  compound: the LocalConnectionState items (written first to last, so they
//                    appear in reverse list order)
//   [1] primitive    simple: INTEGER (see SimpleCallStateOf)
//   [2] primitive    unknown, no contents

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/LocalConnectionState.h"
#include "Util/ListaTipoPointerArray.h"

class CallState : public BER_Type {
public:
    static constexpr std::uint32_t kNoSimple = 255;

    CallState();

    // Takes ownership of `state` (created with new).
    void Add(LocalConnectionState* state) { compound.AdicionarItem(state); }

    ListaTipoPointerArray<LocalConnectionState> compound;
    std::uint32_t simple = kNoSimple;
};

void Encode(BER_Buffer& buffer, const CallState& value);

// The simple call state of a pair of connection states (0 null, 1 initiated, 2 alerting,
// 3 connected, 4 hold, 5 queued, 6 fail): 16 x remote + local for the pairs that have one,
// else 255.
std::uint32_t SimpleCallStateOf(std::uint32_t local, std::uint32_t remote);
