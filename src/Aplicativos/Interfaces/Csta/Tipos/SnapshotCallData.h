#pragma once
// [APPLICATION 23] SEQUENCE OF SnapshotCallResponseInfo. The items are written first to last,
// so they appear on the wire in reverse list order.

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SnapshotCallResponseInfo.h"
#include "Util/ListaTipoPointerArray.h"

class SnapshotCallData : public BER_Type {
public:
    static constexpr std::uint32_t kApplicationNumber = 23;

    SnapshotCallData();

    // Takes ownership of `info` (created with new).
    void Add(SnapshotCallResponseInfo* info) { items.AdicionarItem(info); }

    ListaTipoPointerArray<SnapshotCallResponseInfo> items;
};

void Encode(BER_Buffer& buffer, const SnapshotCallData& value);
