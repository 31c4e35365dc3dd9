#pragma once
// A connection: a call and a device on it. [APPLICATION 11] constructed:
//   call   [2] OCTET STRING, the call identifier as 4 octets, most significant first
//          (always written; 00 00 FF FF when absent)
//   then the device: a DeviceID ([0] digits / [1] number), or else
//          dynamicID [3] OCTET STRING, or else nothing.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"

class ConnectionID : public BER_Type {
public:
    static constexpr std::uint32_t kApplicationNumber = 11;
    static constexpr std::uint32_t kNoCall = 0xFFFF;
    static constexpr std::uint32_t kCallTag = 2;
    static constexpr std::uint32_t kDynamicTag = 3;

    ConnectionID();

    bool IsSet() const { return call != kNoCall || dynamicID.IsSet() || device.IsSet(); }

    std::uint32_t call = kNoCall;
    DeviceID device;
    BER_OctetStringValue dynamicID;
};

// The call identifier's contents and length (4 octets, most significant first).
void EncodeCallIdContents(BER_Buffer& buffer, std::uint32_t call);
// More than 4 octets throw invoke problem 3.
void DecodeCallIdContents(std::uint32_t& call, BER_Buffer& buffer);

void EncodeContents(BER_Buffer& buffer, const ConnectionID& value);
void Encode(BER_Buffer& buffer, const ConnectionID& value);
// Empty contents throw invoke problem 3.
void DecodeContents(ConnectionID& value, BER_Buffer& buffer);
// Another identifier throws invoke problem 3.
void Decode(ConnectionID& value, BER_Buffer& buffer);
