#include "Aplicativos/Interfaces/Csta/Serv/CstaMakeCall.h"

#include <string>

#include "Aplicativos/Cti/CtiAnswer.h"
#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiEventRecords.h"
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

int CstaMakeCall::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    const std::string calling = param.callingDevice.Text();
    const std::string called = param.calledDirectoryNumber.device.Text();
    if (calling == called) {
        SendError(CstaReturnError::kOperational, 6);
        return 0;
    }
    request_ = CstaRequestLayouts::MakeCall(param.tail.HasCorrelator(), param.callingDevice,
                                            called.c_str(), param.tail.correlator);
    flag = called.empty() ? kModeNoCalled : kModeCalled;

    CstaMakeCallGate::Request ask;
    // The device's turns go by its number, whatever text names it; a device the list does not
    // have, by its text.
    const std::uint16_t number = agent.FindDevice(calling.c_str());
    ask.device = number == CstaAgente::kNoDevice ? CstaMakeCallGate::kNoDevice : number;
    ask.caller = number == CstaAgente::kNoDevice ? "t" + calling : "d" + std::to_string(number);
    // The called number as the request carries it: the exchange reports it so.
    ask.called = called.substr(0, CstaRequestLayouts::kDeviceBytes - 1);
    CstaAgente& owner = agent;
    switch (agent.MakeCalls().Ask(
        ask, [&owner](CstaMakeCallGate::Ticket t) { owner.PostWake(t); }, &ticket_)) {
        case CstaMakeCallGate::Turn::kRefused:
            SendError(CstaReturnError::kSystemResource, kBusyValue);
            return 0;
        case CstaMakeCallGate::Turn::kGo:
            SendRequest();
            return 1;
        case CstaMakeCallGate::Turn::kWait:
            break;
    }
    return 1;
}

CstaMakeCall::~CstaMakeCall() {
    if (ticket_ == CstaMakeCallGate::kNoTicket) return;
    using Ending = CstaMakeCallGate::Ending;
    agent.MakeCalls().Leave(ticket_,
                            requestFailed_ || refused_ ? Ending::kNoCall : Ending::kCallMayCome);
}

void CstaMakeCall::SendRequest() {
    sent_ = true;
    SendPabxRequest(CtiCode::FRM_CTI_MAKE_CALL, request_);
}

int CstaMakeCall::OnWake(std::uint64_t token) {
    if (token != ticket_ || keeping_) return 1;
    if (!sent_) {
        if (!agent.MakeCalls().TakeTurn(ticket_)) return 1;
        SendRequest();
        // Its time at the exchange is whole, however long it waited for its turn.
        RestartTimer(timeoutMs_);
        return 1;
    }
    if (!answered_) return 1;
    return Answer(agent.MakeCalls().VerdictOf(ticket_)) ? 0 : 1;
}

int CstaMakeCall::OnMessagePabx(std::uint16_t code, const std::uint16_t* data,
                                std::uint16_t words) {
    if (keeping_) {
        // Its answer after its time-out: where its call will be reported, or that none will.
        const CtiAnswer answer(data, words);
        if (code != CtiCode::FRM_CTI_RSP || !answer.complete || answered_) return 1;
        answered_ = true;
        if (answer.status == 0) {
            agent.MakeCalls().Accepted(ticket_, answer.device);
            return 1;
        }
        refused_ = true;
        return 0;
    }
    if (!sent_ || answered_) return 1;
    const int keep = CstaEventService::OnMessagePabx(code, data, words);
    if (keep == 0) {
        refused_ = true;  // the exchange refused it: its error is answered
        return 0;
    }
    if (!answered_) return keep;
    agent.MakeCalls().Accepted(ticket_, eventDevice);
    // Its call's events may have come before the answer.
    return Answer(agent.MakeCalls().VerdictOf(ticket_)) ? 0 : 1;
}

int CstaMakeCall::OnMessagePabx(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                                const std::uint8_t* data, std::uint16_t length) {
    if (!keeping_) return CstaEventService::OnMessagePabx(callId, device, eventType, data, length);
    // Answered already: only a request-failed event of its own request (no call comes) counts.
    if (eventType != CtiEvento::CTI_EVT_REQUEST_FAILED) return 1;
    const CtiRequestFailedEvent failed(data, length);
    if (!failed.complete || failed.transaction != transactionId) return 1;
    requestFailed_ = true;
    return 0;
}

int CstaMakeCall::OnDeviceEvent(std::uint32_t callId, std::uint16_t /*device*/,
                                std::uint16_t /*eventType*/, const std::uint8_t* /*data*/,
                                std::uint16_t /*length*/) {
    if (agent.MakeCalls().Concerns(ticket_, callId))
        agent.SetEventCauseMark(CstaAgente::kCauseMarkMakeCall);
    return Answer(agent.MakeCalls().VerdictOf(ticket_)) ? 0 : 1;
}

int CstaMakeCall::OnTimeOut() {
    using Ending = CstaMakeCallGate::Ending;
    if (keeping_) {
        StopTimer();
        agent.MakeCalls().Leave(ticket_, Ending::kWindowOver);
        ticket_ = CstaMakeCallGate::kNoTicket;
        return 0;
    }
    // An owed call's window may have closed since its last event, leaving it its call.
    if (answered_ && Answer(agent.MakeCalls().VerdictOf(ticket_))) {
        StopTimer();
        return 0;
    }
    CstaEventService::OnTimeOut();
    if (!sent_ || !agent.MakeCalls().Leave(ticket_, Ending::kKeeping)) return 0;
    keeping_ = true;
    RestartTimer(agent.MakeCalls().WindowMs());
    return 1;
}

bool CstaMakeCall::Answer(const CstaMakeCallGate::Verdict& verdict) {
    switch (verdict.outcome) {
        case CstaMakeCallGate::Outcome::kFailed:
            SendError(CstaReturnError::kOperational, 6);
            return true;
        case CstaMakeCallGate::Outcome::kResult:
            SendConnectionResult(verdict.call);
            return true;
        case CstaMakeCallGate::Outcome::kPending:
            break;
    }
    return false;
}

void CstaMakeCall::SendConnectionResult(std::uint32_t callId) {
    ConnectionID result;
    result.call = callId;
    result.device.Set(param.callingDevice.Text());
    Encode(NewResultBuffer(), result);
    SendResult();
}
