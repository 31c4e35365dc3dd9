#pragma once
// Divert call (operation 8), by the DivertInfo alternative:
//   [0] deflect  FRM_CTI_DEFLECT_CALL     connection = the call to divert, other device = the new
//                                         destination's text
//   [1] pickup   FRM_CTI_DIRECTED_PICKUP  connection = the call to pick up, other device = the
//                                         requesting device's text
//   [2] group    FRM_CTI_GROUP_PICKUP     group pickup layout, device = the requesting device's
//   text
// each with the argument's OCTET STRING text; any other alternative is error (1, 3) at once.
// Completes on the exchange's answer; events are ignored.

#include "Aplicativos/Interfaces/Csta/Serv/CstaDivertCallParam.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestService.h"

class CstaDivertCall : public CstaRequestService {
public:
    static constexpr std::uint32_t kOperation = 8;

    CstaDivertCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                   std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaRequestService(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    CstaDivertCallParam param{kOperation};
};
