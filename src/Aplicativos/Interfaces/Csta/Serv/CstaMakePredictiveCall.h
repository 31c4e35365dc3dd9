#pragma once
// Make predictive call (operation 11): not served; a well-formed argument is answered with a
// Reject, unrecognised operation.

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaMakePredictiveCallParam.h"

class CstaMakePredictiveCall : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 11;

    CstaMakePredictiveCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                           std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    CstaMakePredictiveCallParam param{kOperation};
};
