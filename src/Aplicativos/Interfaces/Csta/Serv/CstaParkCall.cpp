#include "Aplicativos/Interfaces/Csta/Serv/CstaParkCall.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

// Sends the park request for the connection with the optional correlator text, then ends on the
// first failed or queued event of the device the exchange names.
int CstaParkCall::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendPabxRequest(CtiCode::FRM_CTI_PARK_CALL,
                    CstaRequestLayouts::ConnectionAndText(param.parking, param.tail.HasCorrelator(),
                                                          param.tail.correlator));
    return 1;
}

int CstaParkCall::OnDeviceEvent(std::uint32_t /*callId*/, std::uint16_t /*device*/,
                                std::uint16_t eventType, const std::uint8_t* /*data*/,
                                std::uint16_t /*length*/) {
    // A failed event is checked first and ends with error (1, 2); any type other than queued keeps
    // waiting.
    if (eventType == CtiEvento::CTI_EVT_FAILED) {
        SendError(CstaReturnError::kOperational, 2);
        return 0;
    }
    if (eventType != CtiEvento::CTI_EVT_QUEUED) return 1;
    SendNullResult();
    return 0;
}
