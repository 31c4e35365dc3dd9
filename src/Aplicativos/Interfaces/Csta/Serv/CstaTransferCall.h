#pragma once
// Transfer call (operation 16): FRM_CTI_TRANSFER_CALL (connection pair layout). On the event
// device: the transferred event (type 13) completes with the transfer result, type 6 is error
// (1, 6); a request-failed event is error (1, 16).
//
// Transfer result, from the transferred record (calls T0..T4, names S0..S3, in record order):
//   transferredCall (T3, S1); items {new (T4, S2), old (T4, S2)} and {new (T4, S1),
//   old (T3, S2)}; the list is always written, no endpoint is set.

#include "Aplicativos/Cti/CtiEventRecords.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaConnectionListResult.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaEventService.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaLeadingElementParam.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionPair.h"

class CstaTransferCall : public CstaEventService {
public:
    static constexpr std::uint32_t kOperation = 16;

    CstaTransferCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                     std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaEventService(agent, std::move(argument), invokeId, timeoutMs, 16) {
        opcode = kOperation;
    }

    int Start() override;

    static void BuildResult(const CtiTransferredEvent& record, CstaConnectionListResult& result);

    CstaLeadingElementParam<ConnectionPair> param{kOperation};

protected:
    int OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
};
