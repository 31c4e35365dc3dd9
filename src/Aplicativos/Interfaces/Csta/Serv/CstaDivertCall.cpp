/*
 * Serves divert call. After decoding, the DivertInfo choice selects the exchange request, and each
 * request carries the tail's text and its presence flag. An unknown choice answers with an error
 * and sends nothing.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaDivertCall.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

int CstaDivertCall::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    const DivertInfo& info = param.divertInfo;
    // A divert tail allows only media and the plain OCTET STRING text, so correlator comes from
    // that text element.
    const bool present = param.tail.HasCorrelator();
    const std::string& text = param.tail.correlator;
    switch (info.choice) {
        case DivertInfo::kDeflect:
            SendPabxRequest(CtiCode::FRM_CTI_DEFLECT_CALL,
                            CstaRequestLayouts::ConnectionDeviceAndText(
                                info.connection, info.newDestination.device.Text(), present, text));
            return 1;
        case DivertInfo::kPickup:
            SendPabxRequest(CtiCode::FRM_CTI_DIRECTED_PICKUP,
                            CstaRequestLayouts::ConnectionDeviceAndText(
                                info.connection, info.requestingDevice.Text(), present, text));
            return 1;
        // Group pickup carries no connection, only the requesting device and the text.
        case DivertInfo::kGroup:
            SendPabxRequest(
                CtiCode::FRM_CTI_GROUP_PICKUP,
                CstaRequestLayouts::GroupPickup(present, info.requestingDevice.Text(), text));
            return 1;
        default:
            // Returning 0 here ends the operation without any request to the exchange.
            SendError(CstaReturnError::kOperational, 3);
            return 0;
    }
}
