/*
 * Serves consultation call. Start decodes the argument and sends the existing call, the consulted
 * device's text and the [2] text as FRM_CTI_CONSULTATION_CALL. OnDeviceEvent then waits for an
 * event on a new call.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaConsultationCall.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

int CstaConsultationCall::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendPabxRequest(
        CtiCode::FRM_CTI_CONSULTATION_CALL,
        CstaRequestLayouts::ConnectionDeviceAndText(
            param.existingCall, CstaRequestLayouts::DeviceText(param.consultedDevice.device),
            param.tail.HasCorrelator(), param.tail.correlator));
    return 1;
}

int CstaConsultationCall::OnDeviceEvent(std::uint32_t callId, std::uint16_t /*device*/,
                                        std::uint16_t eventType, const std::uint8_t* /*data*/,
                                        std::uint16_t /*length*/) {
    // Events of the existing call are skipped. For example, with existing call 5, events for call
    // 5 are ignored while those for call 9 are examined.
    if (callId == param.existingCall.call) return 1;
    if (eventType == CtiEvento::CTI_EVT_FAILED) {
        SendError(CstaReturnError::kOperational, 6);
        return 0;
    }
    // Other event types keep the operation waiting.
    if (eventType != CtiEvento::CTI_EVT_SERVICE_INITIATED) return 1;
    ConnectionID result;
    result.call = callId;
    // The result pairs the new call id with the existing call's device, not the consulted device:
    // call 9 with the existing device's text.
    result.device.Set(param.existingCall.device.Text());
    Encode(NewResultBuffer(), result);
    SendResult();
    return 0;
}
