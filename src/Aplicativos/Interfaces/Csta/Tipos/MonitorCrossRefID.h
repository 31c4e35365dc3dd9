#pragma once
// The cross-reference of a monitor: [APPLICATION 21] OCTET STRING; the server writes 2 octets,
// high octet first.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class MonitorCrossRefID : public BER_Type {
public:
    static constexpr std::uint32_t kApplicationNumber = 21;

    MonitorCrossRefID();

    void Set(std::uint16_t id) { octets.SetUInt16(id); }
    // No octets give 0, one octet that octet, more the first two, high octet first.
    std::uint16_t Value() const;

    BER_OctetStringValue octets;
};

void Encode(BER_Buffer& buffer, const MonitorCrossRefID& value);
void DecodeContents(MonitorCrossRefID& value, BER_Buffer& buffer);
// Another identifier throws general problem 2.
void Decode(MonitorCrossRefID& value, BER_Buffer& buffer);
