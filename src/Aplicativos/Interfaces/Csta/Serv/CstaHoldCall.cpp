/*
 * Sends the hold request for the decoded connection, then judges each later event of the device
 * the exchange names, returning 0 once a result or notice has gone.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaHoldCall.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"
#include "RTOS/Task.h"

int CstaHoldCall::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendPabxRequest(CtiCode::FRM_CTI_HOLD_CALL, CstaRequestLayouts::Connection(param.callToBeHeld));
    return 1;
}

int CstaHoldCall::OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                                const std::uint8_t* /*data*/, std::uint16_t /*length*/) {
    switch (eventType) {
        case CtiEvento::CTI_EVT_CONNECTION_CLEARED:
            cleared_ = 1;
            return 1;
        case CtiEvento::CTI_EVT_HELD:
            SendNullResult();
            return 0;
        case CtiEvento::CTI_EVT_SERVICE_INITIATED:
            // A service-initiated event counts only after a cleared one has been seen; before
            // that, as with any other type, the operation keeps waiting.
            if (cleared_ == 0) return 1;
            Task::Sleep(kNoticePauseMs);
            SendDeviceNotice(callId, device);
            return 0;
        default:
            return 1;
    }
}
