#pragma once
// Clear call (operation 4): not served; a well-formed argument is answered with a Reject,
// unrecognised operation.

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaLeadingElementParam.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

using CstaClearCallParam = CstaLeadingElementParam<ConnectionID>;

class CstaClearCall : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 4;

    CstaClearCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                  std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    CstaClearCallParam param{kOperation};
};
