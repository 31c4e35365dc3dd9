#pragma once
// Whoever hears the exchange's CTI events: the CSTA server hands every FRM_CTI_EVENT to each
// client's agent through this interface. `data` holds `length` bytes of the event data; the
// readers of MessagesPabxToClient never pass them.

#include <cstdint>

class CtiEventListner {
public:
    virtual ~CtiEventListner() = default;
    virtual void OnEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                         const std::uint8_t* data, std::uint16_t length) = 0;
};
