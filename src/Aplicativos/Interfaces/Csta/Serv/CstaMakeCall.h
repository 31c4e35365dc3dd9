#pragma once
// Make call (operation 10): refuses equal calling and called texts with error (1, 6); otherwise
// sends FRM_CTI_MAKE_CALL (make-call layout) and waits for the exchange's answer naming the event
// device. Then, on the events of its own call on that device (each of which first marks the
// agent's event cause 10, so this client's service-initiated report of the same event carries
// cause 44):
//   mode 1 (a called number given)  type 14 completes, type 6 is error (1, 6)
//   mode 2 (no called number)       type 12 completes, type 6 is error (1, 6)
// A request-failed event is error (1, 1). The result is the ConnectionID {event call id,
// calling device text}.
//
// Which new call of the device is its own, and when its request may go, the server's make-call
// gate says (CstaMakeCallGate, shared by every client): the make calls of one calling device and
// called number go to the exchange one at a time. Start asks for the turn: the request goes at
// once, or when the gate wakes the operation (its agent posts the wake to itself, and the request
// goes from the router's thread with the whole operation time again), or never: while a call of the
// device and number is owed (a make call timed out and its call has not come) the operation answers
// at once (3, 3), resource busy, the one error of the CSTA set that says the calling device is
// busy for now and a later try may pass (the time-out's (3, 1) would say the exchange did not
// answer). On each event of its device it asks the gate whether it has its call and whether
// that call's completing event has come; only the events of a call that may be its own mark the
// event cause. Ended (any way) it leaves the gate, whose next make call of the device then goes;
// ended at the exchange without its call (timed out, its client gone), its call stays owed for
// the gate's window. One that timed out answers (3, 1) at once and stays, silent, as the keeper
// of that window: its timer, restarted with the window, ends it, after every event that reached
// the server before (a late answer or request-failed event of its own request still counts).

#include <string>

#include "Aplicativos/Cti/CtiRequest.h"
#include "Aplicativos/Interfaces/Csta/CstaMakeCallGate.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaEventService.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaMakeCallParam.h"

class CstaMakeCall : public CstaEventService {
public:
    static constexpr std::uint32_t kOperation = 10;
    static constexpr std::uint32_t kModeCalled = 1;
    static constexpr std::uint32_t kModeNoCalled = 2;
    // The refusal while a call of the device and number is owed: resource busy.
    static constexpr std::uint32_t kBusyValue = 3;

    CstaMakeCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument, std::int32_t invokeId,
                 std::uint32_t timeoutMs)
        : CstaEventService(agent, std::move(argument), invokeId, timeoutMs, 1),
          timeoutMs_(timeoutMs) {
        opcode = kOperation;
    }

    ~CstaMakeCall() override;

    int Start() override;
    int OnMessagePabx(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
    int OnMessagePabx(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
    int OnTimeOut() override;
    int OnWake(std::uint64_t token) override;
    std::uint32_t Mode() const { return flag; }

    CstaMakeCallParam param{kOperation};

protected:
    int OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;

private:
    void SendRequest();
    void SendConnectionResult(std::uint32_t callId);
    // Sends the answer the gate's verdict gives, if it gives one.
    bool Answer(const CstaMakeCallGate::Verdict& verdict);

    std::uint32_t timeoutMs_;
    CtiRequest request_{0};
    CstaMakeCallGate::Ticket ticket_ = CstaMakeCallGate::kNoTicket;
    bool sent_ = false;
    // The exchange refused the request (its answer's status): no call comes.
    bool refused_ = false;
    // Answered (timed out), it keeps the window of its owed call.
    bool keeping_ = false;
};
