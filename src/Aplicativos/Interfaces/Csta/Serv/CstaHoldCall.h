#pragma once
// Hold call (operation 9): FRM_CTI_HOLD_CALL (connection layout). On the held device (named by
// the exchange's answer):
//   type 2  the connection was cleared: remembered, keep
//   type 7  held: the NULL result
//   type 12 after a type 2: a 10 ms pause, then the device notice (new transaction number) to
//           the event's device, and the operation ends without an answer for the invoke
// A request-failed event is error (1, 16).

#include "Aplicativos/Interfaces/Csta/Serv/CstaEventService.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaHoldCallParam.h"

class CstaHoldCall : public CstaEventService {
public:
    static constexpr std::uint32_t kOperation = 9;
    static constexpr std::uint32_t kNoticePauseMs = 10;

    CstaHoldCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument, std::int32_t invokeId,
                 std::uint32_t timeoutMs)
        : CstaEventService(agent, std::move(argument), invokeId, timeoutMs, 16) {
        opcode = kOperation;
    }

    int Start() override;
    bool Cleared() const { return cleared_ != 0; }

    CstaHoldCallParam param{kOperation};

protected:
    int OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;

private:
    std::uint32_t cleared_ = 0;
};
