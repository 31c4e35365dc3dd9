/*
 * Holds nine forwarding slots, each given a fixed kind at construction, and encodes the
 * switched-on slots as SEQUENCE contents in kWireOrder with their length in front.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/ListForwardParameters.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

namespace {
constexpr std::uint8_t kSlotKinds[ListForwardParameters::kSlots] = {0, 1, 2, 7, 8, 3, 4, 5, 6};
// Slots in wire order.
constexpr std::uint32_t kWireOrder[ListForwardParameters::kSlots] = {7, 8, 2, 3, 4, 0, 5, 6, 1};
}  // namespace

ListForwardParameters::ListForwardParameters() {
    for (std::uint32_t i = 0; i < kSlots; ++i)
        slots[i].forwardingType.kind = kSlotKinds[i];
}

void EncodeContents(BER_Buffer& buffer, const ListForwardParameters& value) {
    const std::uint32_t mark = buffer.Size();
    // Walking kWireOrder from its end puts slot 7 first on the wire. Slots with off set are
    // skipped, so a fresh list, whose slots all start off, writes zero-length contents.
    for (std::uint32_t i = ListForwardParameters::kSlots; i-- > 0;) {
        const ForwardParameter& slot = value.slots[kWireOrder[i]];
        if (!slot.forwardingType.off) Encode(buffer, slot);
    }
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}
