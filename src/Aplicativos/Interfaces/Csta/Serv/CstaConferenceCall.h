#pragma once
// Conference call (operation 6): FRM_CTI_CONFERENCE_CALL (connection pair layout). On the event
// device: the conferenced event (type 1) completes with the conference result, type 6 is error
// (1, 6); a request-failed event is error (1, 16).
//
// Conference result, from the conferenced record and the event's call id E:
//   conferenceCall (E, name A); one item per listed party p with name n, in record order:
//   newConnection (E, n), endpoint n, oldConnection by the first test that holds:
//     p = device A   (call A, n), only when call B is 0xFFFF (else no oldConnection)
//     p = device B   (call A, n)
//     p = device C   (call B, n)
//     otherwise      (E, n)
//   the list is left out when the record lists no party.

#include "Aplicativos/Cti/CtiEventRecords.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaConnectionListResult.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaEventService.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaLeadingElementParam.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionPair.h"

class CstaConferenceCall : public CstaEventService {
public:
    static constexpr std::uint32_t kOperation = 6;

    CstaConferenceCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                       std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaEventService(agent, std::move(argument), invokeId, timeoutMs, 16) {
        opcode = kOperation;
    }

    int Start() override;

    // The result of a conferenced record for the event's call id.
    static void BuildResult(const CtiConferencedEvent& record, std::uint32_t callId,
                            CstaConnectionListResult& result);

    CstaLeadingElementParam<ConnectionPair> param{kOperation};

protected:
    int OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
};
