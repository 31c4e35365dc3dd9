#pragma once
// [APPLICATION 22] SEQUENCE OF SnapshotDeviceResponseInfo. The items are written first to last,
// so they appear on the wire in reverse list order.

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SnapshotDeviceResponseInfo.h"
#include "Util/ListaTipoPointerArray.h"

class SnapshotDeviceData : public BER_Type {
public:
    static constexpr std::uint32_t kApplicationNumber = 22;

    SnapshotDeviceData();

    // Takes ownership of `info` (created with new).
    void Add(SnapshotDeviceResponseInfo* info) { items.AdicionarItem(info); }

    ListaTipoPointerArray<SnapshotDeviceResponseInfo> items;
};

void Encode(BER_Buffer& buffer, const SnapshotDeviceData& value);
