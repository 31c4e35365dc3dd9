/*
 * Serves conference call. Start decodes the connection pair and sends the conference request.
 * OnDeviceEvent waits on the event device and answers an error event with an error. It answers a
 * conferenced event by decoding the record and building the connection-list result with
 * BuildResult. It then encodes that result into a fresh result buffer and sends it.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaConferenceCall.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

int CstaConferenceCall::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendPabxRequest(CtiCode::FRM_CTI_CONFERENCE_CALL, CstaRequestLayouts::Pair(param.element));
    return 1;
}

void CstaConferenceCall::BuildResult(const CtiConferencedEvent& r, std::uint32_t callId,
                                     CstaConnectionListResult& result) {
    // The conference call always pairs the event's call id with name A from the record.
    CstaConnectionListResult::SetConnection(result.call, callId, r.nameA.c_str());
    for (const CtiConferencedParty& party : r.parties) {
        const char* name = party.name.c_str();
        ConnectionID newConnection;
        CstaConnectionListResult::SetConnection(newConnection, callId, name);
        ConnectionID oldConnection;
        bool hasOld = true;
        // Tests run in order, so a party equal to device A never reaches the device B or C rules.
        // For example, when call B is 7, a device-A party gets an item without an oldConnection.
        if (party.device == r.devA) {
            hasOld = r.callB == CtiConferencedEvent::kNoCall;
            CstaConnectionListResult::SetConnection(oldConnection, r.callA, name);
        } else if (party.device == r.devB) {
            CstaConnectionListResult::SetConnection(oldConnection, r.callA, name);
        } else if (party.device == r.devC) {
            CstaConnectionListResult::SetConnection(oldConnection, r.callB, name);
        } else {
            // A party that matches no device keeps the event's own call id for its old connection.
            CstaConnectionListResult::SetConnection(oldConnection, callId, name);
        }
        // newConnection and oldConnection are locals, so AddItem copies their call and device text
        // into a new item.
        result.AddItem(&newConnection, name, hasOld ? &oldConnection : nullptr);
    }
}

int CstaConferenceCall::OnDeviceEvent(std::uint32_t callId, std::uint16_t /*device*/,
                                      std::uint16_t eventType, const std::uint8_t* data,
                                      std::uint16_t length) {
    // Returning 0 after the error ends the operation. The same happens after a result is sent.
    if (eventType == CtiEvento::CTI_EVT_FAILED) {
        SendError(CstaReturnError::kOperational, 6);
        return 0;
    }
    // Any other event type leaves the operation waiting for the conferenced event.
    if (eventType != CtiEvento::CTI_EVT_CONFERENCED) return 1;
    const CtiConferencedEvent record(data, length);
    // false makes Encode leave out the list when the record lists no party.
    CstaConnectionListResult result(false);
    BuildResult(record, callId, result);
    result.Encode(NewResultBuffer());
    SendResult();
    return 0;
}
