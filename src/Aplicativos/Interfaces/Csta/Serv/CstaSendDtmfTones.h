#pragma once
// Send DTMF tones (operation 19): FRM_CTI_SEND_DTMF with the tones layout (at most 24
// characters); completes on the exchange's answer.

#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestService.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSendDtmfTonesParam.h"

class CstaSendDtmfTones : public CstaRequestService {
public:
    static constexpr std::uint32_t kOperation = 19;

    CstaSendDtmfTones(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                      std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaRequestService(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    CstaSendDtmfTonesParam param{kOperation};
};
