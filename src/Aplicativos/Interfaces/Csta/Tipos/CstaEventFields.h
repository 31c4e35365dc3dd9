#pragma once
// Writers of the optional trailing fields that most event alternatives share, for the encoders
// of the event CHOICE types. Everything is written backwards: last field first.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_IntegerValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_String.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventCause.h"
#include "Aplicativos/Interfaces/Csta/Tipos/LocalConnectionState.h"
#include "Aplicativos/Interfaces/Csta/Tipos/TaggedDeviceID.h"

namespace csta {

inline void EncodeIfSet(BER_Buffer& b, const EventCause& cause) {
    if (cause.IsSet()) Encode(b, cause);
}
inline void EncodeIfSet(BER_Buffer& b, const LocalConnectionState& state) {
    if (state.IsSet()) Encode(b, state);
}
inline void EncodeIfSet(BER_Buffer& b, const BER_String& text) {
    if (text.IsSet()) Encode(b, text);
}
inline void EncodeIfSet(BER_Buffer& b, const ConnectionID& connection) {
    if (connection.IsSet()) Encode(b, connection);
}
inline void EncodeIfSet(BER_Buffer& b, const TaggedDeviceID& device) {
    if (device.IsSet()) Encode(b, device);
}
inline void EncodeIfSet(BER_Buffer& b, const DeviceID& device) {
    if (device.IsSet()) Encode(b, device);
}
// An INTEGER under [CONTEXT number] primitive, when set.
inline void EncodeIfSet(BER_Buffer& b, const BER_IntegerValue& value, std::uint32_t number) {
    if (!value.IsSet()) return;
    Encode(b, value);
    BER_EncodeTag(b, BER_Tag::kContext, false, number);
}

// The SEQUENCE length and identifier of an alternative whose fields were written since `mark`.
inline void EndSequence(BER_Buffer& b, std::uint32_t mark) {
    BER_EncodeLength(b, b.SizeSince(mark));
    BER_EncodeSequenceTag(b);
}

// The [CONTEXT number] constructed wrapper of a CHOICE around what was written since `mark`.
inline void Wrap(BER_Buffer& b, std::uint32_t mark, std::uint32_t number) {
    BER_EncodeLength(b, b.SizeSince(mark));
    BER_EncodeTag(b, BER_Tag::kContext, true, number);
}

}  // namespace csta
