#include "Aplicativos/Interfaces/Csta/Serv/CstaMakeCall.h"

#include <cstring>
#include <string>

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
    SendPabxRequest(CtiCode::FRM_CTI_MAKE_CALL,
                    CstaRequestLayouts::MakeCall(param.tail.HasCorrelator(), param.callingDevice,
                                                 called.c_str(), param.tail.correlator));
    flag = called.empty() ? kModeNoCalled : kModeCalled;
    called_ = called;
    return 1;
}

bool CstaMakeCall::IsForeign(std::uint32_t callId) const {
    for (const std::uint32_t c : foreign_) {
        if (c == callId) return true;
    }
    return false;
}

void CstaMakeCall::NoteForeign(std::uint32_t callId) {
    if (IsForeign(callId)) return;
    if (foreign_.size() == kForeignCallsKept) foreign_.erase(foreign_.begin());
    foreign_.push_back(callId);
}

bool CstaMakeCall::MayTakeCall(std::uint16_t device, std::uint32_t callId) const {
    return answered_ && call_ == kNoCall && device == eventDevice && !IsForeign(callId);
}

int CstaMakeCall::OnDeviceEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                                const std::uint8_t* data, std::uint16_t length) {
    if (call_ != kNoCall) {
        if (callId != call_) return 1;
    } else {
        if (IsForeign(callId) || agent.CallTakenByOther(*this, callId)) return 1;
        if (eventType == CtiEvento::CTI_EVT_ORIGINATED && flag == kModeCalled) {
            const CtiOriginatedEvent originated(data, length);
            if (originated.complete && originated.called != called_) {
                NoteForeign(callId);
                return 1;
            }
            if (originated.complete) call_ = callId;
        }
        if (call_ == kNoCall && agent.OlderOperationMayTake(*this, device, callId)) return 1;
    }
    agent.SetEventCauseMark(CstaAgente::kCauseMarkMakeCall);
    if (eventType == CtiEvento::CTI_EVT_FAILED) {
        SendError(CstaReturnError::kOperational, 6);
        return 0;
    }
    const std::uint16_t completing =
        flag == kModeCalled ? CtiEvento::CTI_EVT_PRIVATE_0 : CtiEvento::CTI_EVT_SERVICE_INITIATED;
    if (eventType != completing) return 1;
    call_ = callId;
    agent.NoteCallGiven(callId);
    SendConnectionResult(callId);
    return 0;
}

void CstaMakeCall::SendConnectionResult(std::uint32_t callId) {
    ConnectionID result;
    result.call = callId;
    result.device.Set(param.callingDevice.Text());
    Encode(NewResultBuffer(), result);
    SendResult();
}
