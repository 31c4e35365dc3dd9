#include "Aplicativos/Interfaces/Csta/Serv/CstaMakeCall.h"

#include <string>

#include "Aplicativos/Cti/CtiCodes.h"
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
    SendPabxRequest(CtiCode::FRM_CTI_MAKE_CALL,
                    CstaRequestLayouts::MakeCall(param.tail.HasCorrelator(), param.callingDevice,
                                                 called.c_str(), param.tail.correlator));
    flag = called.empty() ? kModeNoCalled : kModeCalled;
    called_ = called.substr(0, CstaRequestLayouts::kDeviceBytes - 1);
    return 1;
}

CstaMakeCall::~CstaMakeCall() {
    // Ended before its call came (timed out, its client gone), it keeps its place in the book,
    // so that its call, reported late, goes to no later make call.
    if (ticket_ != CstaMakeCallBook::kNoTicket)
        agent.MakeCalls().Remove(ticket_, requestFailed_ ? CstaMakeCallBook::Ending::kNoCall
                                                         : CstaMakeCallBook::Ending::kCallMayCome);
}

int CstaMakeCall::OnMessagePabx(std::uint16_t code, const std::uint16_t* data,
                                std::uint16_t words) {
    const int keep = CstaEventService::OnMessagePabx(code, data, words);
    if (keep != 0 && answered_ && ticket_ == CstaMakeCallBook::kNoTicket)
        ticket_ = agent.MakeCalls().Accepted(eventDevice, called_);
    return keep;
}

int CstaMakeCall::OnDeviceEvent(std::uint32_t callId, std::uint16_t /*device*/,
                                std::uint16_t /*eventType*/, const std::uint8_t* /*data*/,
                                std::uint16_t /*length*/) {
    if (agent.MakeCalls().Concerns(ticket_, callId))
        agent.SetEventCauseMark(CstaAgente::kCauseMarkMakeCall);
    return Answer(agent.MakeCalls().VerdictOf(ticket_)) ? 0 : 1;
}

int CstaMakeCall::OnTimeOut() {
    // Another make call's end, or this one's time being up, may have settled its call since
    // its last event.
    if (ticket_ != CstaMakeCallBook::kNoTicket && Answer(agent.MakeCalls().TimeUp(ticket_))) {
        StopTimer();
        return 0;
    }
    return CstaEventService::OnTimeOut();
}

bool CstaMakeCall::Answer(const CstaMakeCallBook::Verdict& verdict) {
    switch (verdict.outcome) {
        case CstaMakeCallBook::Outcome::kFailed:
            SendError(CstaReturnError::kOperational, 6);
            return true;
        case CstaMakeCallBook::Outcome::kResult:
            SendConnectionResult(verdict.call);
            return true;
        case CstaMakeCallBook::Outcome::kUnknown:
            // Its call cannot be told from another request's: answered as if it had timed out.
            SendError(CstaReturnError::kSystemResource, 1);
            return true;
        case CstaMakeCallBook::Outcome::kPending:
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
