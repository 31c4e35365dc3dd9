#pragma once
// Single-step conference (operation 20): not served; a well-formed argument is answered with a
// Reject, unrecognised operation.

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSingleStepConferenceParam.h"

class CstaSingleStepConference : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 20;

    CstaSingleStepConference(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                             std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    CstaSingleStepConferenceParam param{kOperation};
};
