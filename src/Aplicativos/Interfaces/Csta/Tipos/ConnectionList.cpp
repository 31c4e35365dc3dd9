/*
 * Writes a SEQUENCE OF connection items, each in the [CONTEXT k] wrapper that its set parts
 * select. The list is written from last to first because the buffer fills backwards, so the items
 * read in list order. For the same reason, the parts of one item go in as old, endpoint, new.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionList.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

ConnectionList::ConnectionList() : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

namespace {

void EncodeItem(BER_Buffer& buffer, const ConnectionListItem& item) {
    const bool hasNew = item.newConnection.IsSet();
    const bool hasEndpoint = item.endpoint.IsSet();
    const bool hasOld = item.oldConnection.IsSet();
    const int parts = (hasNew ? 1 : 0) + (hasEndpoint ? 1 : 0) + (hasOld ? 1 : 0);
    if (parts == 0) return;
    std::uint32_t k;
    // Example: new and old set, endpoint not. Then parts is 2, hasOld is true and hasEndpoint is
    // false, so k is 4.
    if (parts == 3)
        k = 6;
    else if (parts == 1)
        k = hasNew ? 0 : hasEndpoint ? 1 : 2;
    else
        k = !hasOld ? 3 : !hasEndpoint ? 4 : 5;
    const std::uint32_t mark = buffer.Size();
    if (hasOld) Encode(buffer, item.oldConnection);
    if (hasEndpoint) Encode(buffer, item.endpoint);
    if (hasNew) Encode(buffer, item.newConnection);
    if (parts > 1) {
        BER_EncodeLength(buffer, buffer.SizeSince(mark));
        BER_EncodeSequenceTag(buffer);
    }
    // mark is unchanged, so this length also covers the inner SEQUENCE identifier and length when
    // they are present.
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    BER_EncodeTag(buffer, BER_Tag::kContext, true, k);
}

}  // namespace

void EncodeContents(BER_Buffer& buffer, const ConnectionList& value) {
    const std::uint32_t mark = buffer.Size();
    for (std::int32_t i = value.items.NumeroDeItens() - 1; i >= 0; --i)
        EncodeItem(buffer, *value.items.Item(i));
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}

void Encode(BER_Buffer& buffer, const ConnectionList& value) {
    EncodeContents(buffer, value);
    value.EncodeTag(buffer);
}
