/*
 * Converts between dotted text, four stored octets and the IpAddress encoding; the constructor
 * relies on Set for the parsing.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpNetworkAddress.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"

namespace {
constexpr std::uint32_t kIpAddressTag = 0;
}

SnmpNetworkAddress::SnmpNetworkAddress(const char* text)
    : BER_Type(BER_Tag::kApplication, false, kIpAddressTag) {
    Set(text);
}

void SnmpNetworkAddress::Set(const char* text) {
    // The octets are cleared first, so a null or short text leaves zeros: "10.1" gives 10.1.0.0.
    octets.fill(0);
    if (text == nullptr) return;
    std::uint32_t numbers[kMaxNumbers] = {};
    std::uint32_t count = 0;
    std::uint32_t value = 0;
    for (const char* p = text;; ++p) {
        if (*p >= '0' && *p <= '9') {
            // The low octet is what is kept, so the number may wrap.
            value = value * 10 + static_cast<std::uint32_t>(*p - '0');
            continue;
        }
        if (count < kMaxNumbers) numbers[count++] = value;
        value = 0;
        if (*p != '.' || count == kMaxNumbers) break;
    }
    for (std::uint32_t i = 0; i < kOctets && i < count; ++i)
        octets[i] = static_cast<std::uint8_t>(numbers[i]);
}

void Encode(BER_Buffer& buffer, const SnmpNetworkAddress& value) {
    buffer.PutBytes(value.octets.data(), SnmpNetworkAddress::kOctets);
    BER_EncodeLength(buffer, SnmpNetworkAddress::kOctets);
    value.EncodeTag(buffer);
}

void Decode(SnmpNetworkAddress& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    // The length is checked before Take, so exactly four octets are read.
    if (length != SnmpNetworkAddress::kOctets) throw BER_Error(BER_Error::kBadContents);
    const std::uint8_t* p = buffer.Take(length);
    for (std::uint32_t i = 0; i < SnmpNetworkAddress::kOctets; ++i)
        value.octets[i] = p[i];
}
