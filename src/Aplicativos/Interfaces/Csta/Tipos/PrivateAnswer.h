#pragma once
// The private answer: [CONTEXT 0] constructed holding PrivateDeviceEntry items one after the
// other (the exchange's device list), or [CONTEXT 1] constructed whose contents are the bare
// contents of an INTEGER (a value).
//
// The [1] form is not proper BER (a constructed value whose contents are not elements), but the
// clients of this server read the value that way, so it is kept.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateDeviceEntry.h"
#include "Util/ListaTipoPointerArray.h"

class PrivateAnswer : public BER_Type {
public:
    static constexpr std::uint32_t kNone = 255;
    static constexpr std::uint32_t kDeviceList = 0;
    static constexpr std::uint32_t kValue = 1;

    PrivateAnswer();

    // Takes ownership of `entry` (created with new).
    void AddDevice(PrivateDeviceEntry* entry) { devices.AdicionarItem(entry); }

    std::uint32_t kind = kNone;
    std::int32_t value = 0;
    ListaTipoPointerArray<PrivateDeviceEntry> devices;
};

// The chosen alternative with its identifier; nothing when no kind is set.
void EncodeContents(BER_Buffer& buffer, const PrivateAnswer& value);
// Reads one alternative; another throws general problem 2.
void DecodeContents(PrivateAnswer& value, BER_Buffer& buffer);
