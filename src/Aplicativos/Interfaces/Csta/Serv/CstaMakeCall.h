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
// One device may have several make calls in flight, from this client and from others: which new
// call of the device is whose is kept in the server's make-call book (CstaMakeCallBook), which
// this operation joins when the exchange accepts it; on each event of its device it asks the
// book whether it has its call and whether that call's completing event has come. Only the
// events of its own call (or of a call it is the first to be offered) mark the event cause.
// Ended without its call (timed out, its client gone) it leaves its place in the book to a make
// call whose answer nobody takes, for its call that may still come. When the book cannot tell
// its call from another request's, it ends with the time-out's error (3, 1), often before the
// time is up; at its time-out it asks the book once more, since another make call's end may
// have settled its call after its last event.

#include <string>

#include "Aplicativos/Interfaces/Csta/CstaMakeCallBook.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaEventService.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaMakeCallParam.h"

class CstaMakeCall : public CstaEventService {
public:
    static constexpr std::uint32_t kOperation = 10;
    static constexpr std::uint32_t kModeCalled = 1;
    static constexpr std::uint32_t kModeNoCalled = 2;

    CstaMakeCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument, std::int32_t invokeId,
                 std::uint32_t timeoutMs)
        : CstaEventService(agent, std::move(argument), invokeId, timeoutMs, 1) {
        opcode = kOperation;
    }

    ~CstaMakeCall() override;

    int Start() override;
    int OnMessagePabx(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
    using CstaEventService::OnMessagePabx;
    int OnTimeOut() override;
    std::uint32_t Mode() const { return flag; }

    CstaMakeCallParam param{kOperation};

protected:
    int OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;

private:
    void SendConnectionResult(std::uint32_t callId);
    // Sends the answer the book's verdict gives, if it gives one.
    bool Answer(const CstaMakeCallBook::Verdict& verdict);

    // The called number as the request carried it: the exchange reports it so.
    std::string called_;
    CstaMakeCallBook::Ticket ticket_ = CstaMakeCallBook::kNoTicket;
};
