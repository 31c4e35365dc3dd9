#pragma once
// Monitor stop (operation 73): deletes the client's own monitor with that cross-reference id
// (its id is free again) and answers NULL, also when there is none.

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaLeadingElementParam.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorCrossRefID.h"

using CstaMonitorStopParam = CstaLeadingElementParam<MonitorCrossRefID>;

class CstaMonitorStop : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 73;

    CstaMonitorStop(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                    std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    CstaMonitorStopParam param{kOperation};
};
