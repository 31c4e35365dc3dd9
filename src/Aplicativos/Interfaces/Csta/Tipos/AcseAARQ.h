#pragma once
// The association request a client opens with, [APPLICATION 0] constructed (60):
//
//   80 protocol-version BIT STRING            the AARQ is read only when it starts with this
//   A1 { OBJECT IDENTIFIER }                  application context (stored, not compared)
//   then, while contents remain, by tag number (any other number ends the reading):
//   8A sender-acse-requirements BIT STRING
//   AC { A2 { A0 { 30 { INTEGER type, OCTET STRING user, OCTET STRING password } } } }
//                                             calling-authentication-value
//   BE { 28 { [OBJECT IDENTIFIER] A0 { 30 { BIT STRING version, SEQUENCE services,
//                                           SEQUENCE services } } } }
//                                             user-information (read, not used)
// A service list is a SEQUENCE of BIT STRINGs tagged [0] to [6] (21, 38, 5, 2, 5, 10 and 12
// flags); a tag above 6 ends it.

#include <cstdint>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"

class AcseAARQ {
public:
    static constexpr std::uint8_t kIdentifier = 0x60;
    static constexpr std::uint16_t kNoAssociationType = 0xFFFF;

    bool protocolVersion = false;
    BER_ObjectIdentifier applicationContext;
    bool senderRequirements[2] = {false, false};
    std::uint16_t associationType = kNoAssociationType;
    std::string user;
    std::string password;
    std::uint32_t userEnd = 0;  // where the user's octets end in the APDU (0: no user read)
    bool userInformation = false;
    bool userVersion[2] = {false, false};
};

// From the identifier on. Throws BER_Error for octets that run short or an element whose
// identifier must match and does not.
void Decode(AcseAARQ& value, BER_Buffer& buffer);

// A copy of a received APDU fit for a trace: every octet of an AARQ after its user is masked with
// '*', and all of it after its identifier and first length octet when no user was read (the
// decoder stopped or failed before it), so no password shows whatever the decoder made of the
// octets; other APDUs are copied.
std::vector<std::uint8_t> MaskedForTrace(const std::uint8_t* apdu, std::uint32_t length);
