#pragma once
// Monitor start (operation 71): only device monitors are served. The device is looked up by its
// dialling text in the exchange's device list; the monitor (a CstaEventReport with a
// cross-reference id of the client's own) goes on the agent's monitor list, the exchange is told
// (FRM_CTI_MONITOR_START [device number], context 0xFFFF, then IOCTRL_MONITOR_DEVICE), and the
// result is SEQUENCE { crossRefIdentifier, a MonitorFilter with no flag set }.
//   unknown device: error (1, 12); a call monitor or none given: error (1, 11); no cross-reference
//   id left, or the client's monitors at their limit: error (3, 1). None of them keeps an id.

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaMonitorStartParam.h"

class CstaMonitorStart : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 71;

    CstaMonitorStart(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                     std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    CstaMonitorStartParam param{kOperation};
};
