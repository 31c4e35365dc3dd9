#pragma once
// Single-step transfer (operation 50): FRM_CTI_SINGLE_STEP_TRANSFER (connection, device and text
// layout: the active call, the transferred-to device's dialling text only, the [2] text). On the
// event device: types 3 and 10 send the device notice and keep; the transferred event (13)
// completes with the single-step transfer result; type 6 is error (1, 6); a request-failed event
// is error (1, 16).
//
// Result, from the transferred record (T0..T4, S0..S3 in record order):
//   transferredCall (T4, S1); items {new (T4, S2), old (T2, S2)} and {new (T4, S1)}; an empty
//   list is left out.

#include "Aplicativos/Cti/CtiEventRecords.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaConnectionListResult.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaEventService.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSingleStepTransferParam.h"

class CstaSingleStepTransfer : public CstaEventService {
public:
    static constexpr std::uint32_t kOperation = 50;

    CstaSingleStepTransfer(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                           std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaEventService(agent, std::move(argument), invokeId, timeoutMs, 16) {
        opcode = kOperation;
    }

    int Start() override;

    static void BuildResult(const CtiTransferredEvent& record, CstaConnectionListResult& result);

    CstaSingleStepTransferParam param{kOperation};

protected:
    int OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
};
