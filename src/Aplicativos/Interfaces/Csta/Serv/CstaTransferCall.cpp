/*
 * Runs a transfer in two steps. Start decodes the connection pair, sends it to the exchange and
 * returns 1. OnDeviceEvent then waits on the event device: a failed event ends the service with an
 * error, and a transferred event ends it with the connection list. Both of those return 0, while
 * any other event type returns 1 and leaves the service waiting.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaTransferCall.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

int CstaTransferCall::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendPabxRequest(CtiCode::FRM_CTI_TRANSFER_CALL, CstaRequestLayouts::Pair(param.element));
    return 1;
}

void CstaTransferCall::BuildResult(const CtiTransferredEvent& r, CstaConnectionListResult& result) {
    // In record order: T3 is callB, T4 callC; S1 is s2, S2 is s3.
    using R = CstaConnectionListResult;
    R::SetConnection(result.call, r.callB, r.s2.c_str());
    ConnectionID first;
    R::SetConnection(first, r.callC, r.s3.c_str());
    // The first item uses the same (callC, s3) connection as both its new and its old connection,
    // with no endpoint between them.
    result.AddItem(&first, nullptr, &first);
    ConnectionID newSecond, oldSecond;
    // The second item pairs callC with s2 as the new connection and callB with s3 as the old one.
    R::SetConnection(newSecond, r.callC, r.s2.c_str());
    R::SetConnection(oldSecond, r.callB, r.s3.c_str());
    result.AddItem(&newSecond, nullptr, &oldSecond);
}

int CstaTransferCall::OnDeviceEvent(std::uint32_t /*callId*/, std::uint16_t /*device*/,
                                    std::uint16_t eventType, const std::uint8_t* data,
                                    std::uint16_t length) {
    if (eventType == CtiEvento::CTI_EVT_FAILED) {
        SendError(CstaReturnError::kOperational, 6);
        return 0;
    }
    // Events other than failed and transferred are passed over, and the service keeps waiting.
    if (eventType != CtiEvento::CTI_EVT_TRANSFERRED) return 1;
    const CtiTransferredEvent record(data, length);
    CstaConnectionListResult result(true);
    BuildResult(record, result);
    result.Encode(NewResultBuffer());
    SendResult();
    return 0;
}
