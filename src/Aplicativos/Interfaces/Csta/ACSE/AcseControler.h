#pragma once
// One received ACSE APDU of a client: decodes it (AARQ, RLRQ or ABRT, by identifier) into the
// agent's association request, and writes the server's answers (AARE, RLRE, ABRT) through the
// agent's SendApdu.

#include <cstdint>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class CstaAgente;

class AcseControler {
public:
    AcseControler(CstaAgente& agent, const std::uint8_t* data, std::uint32_t length);

    // The identifier of the APDU decoded (0x60 AARQ, 0x62 RLRQ, 0x64 ABRT), or 0 for another
    // one. An AARQ's association type, user and password go to the agent. Throws BER_Error for an
    // APDU that does not decode.
    std::uint8_t Decode();
    void SendAARE(bool accepted);
    // The refusal of an AARQ whose password was not looked at.
    void SendHeldAARE();
    void SendRLRE();
    void SendABRT();

    // The octets of the answers to an AARQ (the login front sends them before any client
    // exists): the refusing AARE, the held one, and the ABRT.
    static std::vector<std::uint8_t> RefusingAARE();
    static std::vector<std::uint8_t> HeldAARE();
    static std::vector<std::uint8_t> AbortApdu();

private:
    CstaAgente& agent_;
    BER_Buffer buffer_;
    std::uint16_t associationType_;
};
