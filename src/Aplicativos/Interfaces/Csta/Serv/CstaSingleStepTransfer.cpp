/*
 * Runs a single-step transfer. Start sends the active call, the transferred-to dialling text and
 * the correlator to the exchange. OnDeviceEvent then follows the device's events until a
 * transferred event produces the result or a failed event produces an error. BuildResult maps the
 * transferred record's calls and devices into the connection-list result.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaSingleStepTransfer.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

int CstaSingleStepTransfer::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    // The transferred-to device goes by its dialling text only.
    const BER_IA5StringValue& digits = param.transferredTo.text;
    // A DeviceID given without dialling text sends null, which leaves the device field empty; the
    // correlator is flagged as present only when the tail decoded one.
    SendPabxRequest(CtiCode::FRM_CTI_SINGLE_STEP_TRANSFER,
                    CstaRequestLayouts::ConnectionDeviceAndText(
                        param.activeCall, digits.IsSet() ? digits.Text() : nullptr,
                        param.tail.HasCorrelator(), param.tail.correlator));
    return 1;
}

void CstaSingleStepTransfer::BuildResult(const CtiTransferredEvent& r,
                                         CstaConnectionListResult& result) {
    // In record order: T2 is callA, T4 callC; S1 is s2, S2 is s3.
    using R = CstaConnectionListResult;
    // Example: callA 5, callC 9, s2 "201" and s3 "305" give transferredCall (9, "201"), then items
    // {new (9, "305"), old (5, "305")} and {new (9, "201")}.
    R::SetConnection(result.call, r.callC, r.s2.c_str());
    ConnectionID newFirst, oldFirst;
    R::SetConnection(newFirst, r.callC, r.s3.c_str());
    R::SetConnection(oldFirst, r.callA, r.s3.c_str());
    result.AddItem(&newFirst, nullptr, &oldFirst);
    ConnectionID newSecond;
    R::SetConnection(newSecond, r.callC, r.s2.c_str());
    result.AddItem(&newSecond, nullptr, nullptr);
}

int CstaSingleStepTransfer::OnDeviceEvent(std::uint32_t callId, std::uint16_t device,
                                          std::uint16_t eventType, const std::uint8_t* data,
                                          std::uint16_t length) {
    switch (eventType) {
        case CtiEvento::CTI_EVT_DELIVERED:
        case CtiEvento::CTI_EVT_QUEUED:
            // These are progress events: the notice is sent and the process keeps waiting for the
            // outcome.
            SendDeviceNotice(callId, device);
            return 1;
        case CtiEvento::CTI_EVT_FAILED:
            SendError(CstaReturnError::kOperational, 6);
            return 0;
        case CtiEvento::CTI_EVT_TRANSFERRED: {
            const CtiTransferredEvent record(data, length);
            CstaConnectionListResult result(false);
            BuildResult(record, result);
            // The list is encoded into a new result buffer before SendResult; returning 0 ends the
            // process.
            result.Encode(NewResultBuffer());
            SendResult();
            return 0;
        }
        default:
            // Other event types neither complete nor fail the transfer.
            return 1;
    }
}
