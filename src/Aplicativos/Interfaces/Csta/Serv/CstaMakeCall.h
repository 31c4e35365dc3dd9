#pragma once
// Make call (operation 10): refuses equal calling and called texts with error (1, 6); otherwise
// sends FRM_CTI_MAKE_CALL (make-call layout) and waits for the exchange's answer naming the event
// device. Then, on that device's events (each of which first marks the agent's event cause 10,
// so this client's service-initiated report of the same event carries cause 44):
//   mode 1 (a called number given)  type 14 completes, type 6 is error (1, 6)
//   mode 2 (no called number)       type 12 completes, type 6 is error (1, 6)
// A request-failed event is error (1, 1). The result is the ConnectionID {event call id,
// calling device text}.
//
// One device may have several make calls in flight, so each completes only with its own call:
//   - with a called number, the exchange's originated event of a call names its called number:
//     a call that names another number is not this operation's, one that names ours becomes it;
//   - a call not yet known goes to the pending make calls of its device in the order they were
//     sent: an operation leaves it to an older one that would take it;
//   - a call that another make call of the client holds, or has completed with, is never taken.
// Only the events of its own (or of a call it may take) mark the event cause.

#include <string>
#include <vector>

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

    static constexpr std::uint32_t kNoCall = 0xFFFFFFFF;
    // Calls remembered as another number's.
    static constexpr std::size_t kForeignCallsKept = 16;

    int Start() override;
    std::uint32_t Mode() const { return flag; }
    bool ClaimsCall(std::uint32_t callId) const override {
        return call_ != kNoCall && call_ == callId;
    }
    bool MayTakeCall(std::uint16_t device, std::uint32_t callId) const override;

    CstaMakeCallParam param{kOperation};

protected:
    int OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;

private:
    void SendConnectionResult(std::uint32_t callId);
    bool IsForeign(std::uint32_t callId) const;
    void NoteForeign(std::uint32_t callId);

    std::string called_;
    std::uint32_t call_ = kNoCall;
    std::vector<std::uint32_t> foreign_;
};
