#include "Aplicativos/Interfaces/Csta/Tipos/CallState.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

namespace {
constexpr std::uint32_t kCompoundTag = 0;
constexpr std::uint32_t kSimpleTag = 1;
constexpr std::uint32_t kUnknownTag = 2;
constexpr std::uint32_t kConnectionStates = 7;
// Per remote state, the local states that have a simple call state (bit per local state).
constexpr std::uint8_t kSimplePairs[kConnectionStates] = {
    0x0B,  // remote null: local null, initiated, connected
    0x00,  // remote initiated
    0x18,  // remote alerting: connected, hold
    0x1C,  // remote connected: alerting, connected, hold
    0x0C,  // remote hold: alerting, connected
    0x18,  // remote queued: connected, hold
    0x18,  // remote fail: connected, hold
};
}  // namespace

CallState::CallState() : BER_Type(BER_Tag::kContext, false, kUnknownTag) {}

void Encode(BER_Buffer& buffer, const CallState& value) {
    const std::int32_t n = value.compound.NumeroDeItens();
    if (n > 0) {
        const std::uint32_t mark = buffer.Size();
        for (std::int32_t i = 0; i < n; ++i)
            Encode(buffer, *value.compound.Item(i));
        BER_EncodeLength(buffer, buffer.SizeSince(mark));
        BER_EncodeTag(buffer, BER_Tag::kContext, true, kCompoundTag);
    } else if (value.simple != CallState::kNoSimple) {
        BER_EncodeInteger(buffer, static_cast<std::int32_t>(value.simple));
        BER_EncodeTag(buffer, BER_Tag::kContext, false, kSimpleTag);
    } else {
        BER_EncodeLength(buffer, 0);
        BER_EncodeTag(buffer, BER_Tag::kContext, false, kUnknownTag);
    }
}

std::uint32_t SimpleCallStateOf(std::uint32_t local, std::uint32_t remote) {
    if (local >= kConnectionStates || remote >= kConnectionStates) return CallState::kNoSimple;
    if ((kSimplePairs[remote] & (1u << local)) == 0) return CallState::kNoSimple;
    return 16 * remote + local;
}
