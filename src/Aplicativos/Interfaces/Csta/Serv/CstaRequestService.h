#pragma once
// The call-control services that complete on the exchange's generic answer FRM_CTI_RSP: status
// 0 gives the NULL result, another status the error (status, value). Events never end them; no
// answer within the operation time gives error (3, 1).

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"

class CstaRequestService : public CstaProcesso {
public:
    using CstaProcesso::CstaProcesso;

    int OnMessagePabx(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
    int OnMessagePabx(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
    int OnTimeOut() override;

protected:
    // The result NULL (05 00), sent.
    void SendNullResult();
};
