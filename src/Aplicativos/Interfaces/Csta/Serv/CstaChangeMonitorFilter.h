#pragma once
// Change monitor filter (operation 72): filters cannot be changed; a well-formed argument is
// answered with a Reject, unrecognised operation.

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaChangeMonitorFilterParam.h"

class CstaChangeMonitorFilter : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 72;

    CstaChangeMonitorFilter(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                            std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    CstaChangeMonitorFilterParam param{kOperation};
};
