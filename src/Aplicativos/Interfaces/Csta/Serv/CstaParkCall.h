#pragma once
// Park call (operation 18): FRM_CTI_PARK_CALL (connection and text layout: the call to park and
// the [2] text; the destination is decoded only), with a 24000 ms operation time. On the event
// device: type 10 completes with NULL, type 6 is error (1, 2); a request-failed event is error
// (1, 2).

#include "Aplicativos/Interfaces/Csta/Serv/CstaEventService.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaParkCallParam.h"

class CstaParkCall : public CstaEventService {
public:
    static constexpr std::uint32_t kOperation = 18;
    static constexpr std::uint32_t kTimeoutMs = 24000;

    CstaParkCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument, std::int32_t invokeId,
                 std::uint32_t timeoutMs)
        : CstaEventService(agent, std::move(argument), invokeId, timeoutMs, 2) {
        opcode = kOperation;
        RestartTimer(kTimeoutMs);
    }

    int Start() override;

    CstaParkCallParam param{kOperation};

protected:
    int OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
};
