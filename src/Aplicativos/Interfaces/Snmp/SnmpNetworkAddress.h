#pragma once
// NetworkAddress: IpAddress [APPLICATION 0], four octets (10.0.0.1 -> 40 04 0A 00 00 01).

#include <array>
#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class SnmpNetworkAddress : public BER_Type {
public:
    static constexpr std::uint32_t kOctets = 4;
    // Numbers of a dotted text that are read; the first kOctets become the address.
    static constexpr std::uint32_t kMaxNumbers = 8;

    // The dotted text is split at '.'; each part is read as a decimal number and its low
    // octet kept. Missing numbers are 0.
    explicit SnmpNetworkAddress(const char* text = nullptr);
    void Set(const char* text);

    std::array<std::uint8_t, kOctets> octets{};
};

void Encode(BER_Buffer& buffer, const SnmpNetworkAddress& value);
// Throws BER_Error kTagMismatch for another identifier, kBadContents for a length other than 4.
void Decode(SnmpNetworkAddress& value, BER_Buffer& buffer);
