#pragma once
// The call-control services that complete on a call event: the exchange's FRM_CTI_RSP first
// names the device whose events will report the outcome (a nonzero status ends the operation
// with error (status, value)); then only events of that device count, each judged by the
// service's own rule (OnDeviceEvent). A request-failed event (95) carrying this operation's
// transaction number ends it with the service's request-failed error. Events that come before
// the answer are not judged.

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"

class CstaEventService : public CstaProcesso {
public:
    CstaEventService(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                     std::int32_t invokeId, std::uint32_t timeoutMs,
                     std::uint32_t requestFailedValue)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs),
          requestFailedValue_(requestFailedValue) {}

    int OnMessagePabx(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
    int OnMessagePabx(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
    int OnTimeOut() override;

protected:
    // An event of the event device (not a request-failed one): 0 finishes, nonzero keeps.
    virtual int OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                              const std::uint8_t* data, std::uint16_t length) = 0;
    void SendNullResult();
    // The device notice (MSG_EXTRA 177, kind 5) for an event, with a new transaction number, to
    // the exchange object whose id is the event's device.
    void SendDeviceNotice(std::uint32_t callId, std::uint16_t device);

    bool answered_ = false;
    // The exchange said the request failed (its request-failed event).
    bool requestFailed_ = false;

private:
    std::uint32_t requestFailedValue_;
};
