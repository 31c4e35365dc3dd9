#pragma once
// Consultation call (operation 7): FRM_CTI_CONSULTATION_CALL (connection, device and text
// layout: the existing call, the consulted device's text when set, the [2] text), then on the
// event device's events of a call other than the existing one: type 12 completes with the
// ConnectionID {event call id, existing call's device text}, type 6 is error (1, 6). A
// request-failed event is error (1, 16).

#include "Aplicativos/Interfaces/Csta/Serv/CstaConsultationCallParam.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaEventService.h"

class CstaConsultationCall : public CstaEventService {
public:
    static constexpr std::uint32_t kOperation = 7;

    CstaConsultationCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                         std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaEventService(agent, std::move(argument), invokeId, timeoutMs, 16) {
        opcode = kOperation;
    }

    int Start() override;

    CstaConsultationCallParam param{kOperation};

protected:
    int OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
};
