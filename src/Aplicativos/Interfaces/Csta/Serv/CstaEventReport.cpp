/*
 * Turns the exchange's CTI events for one monitored device into CSTA EventReport invokes to the
 * client. OnMessagePabx filters each event by device and hands it to Build. Build picks a builder
 * by event type; the builder decodes the payload into its record type and fills the argument's
 * event-specific part. OnMessagePabx then adds the cross-reference id, encodes the argument behind
 * a ROSE invoke header and sends it through the agent. The agent also supplies the cause mark, the
 * state mapping and the monitor-walk stop, and gets the cross-reference id back when the monitor
 * is destroyed.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaEventReport.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiEventRecords.h"
#include "Aplicativos/Cti/CtiRequest.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/Tipos/Rose.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"

namespace {

constexpr std::uint32_t kCauseNormal = 22;   // normal clearing, the builders' default
constexpr std::uint32_t kCauseNewCall = 44;  // the client's own make-call
constexpr std::uint32_t kCauseMaintenance = 19;
constexpr std::uint32_t kExchangeCauseRefused = 257;
constexpr std::uint32_t kCauseRefused = 56;
constexpr std::uint32_t kStateInitiated = 1;
constexpr std::uint32_t kStateConnected = 3;
// A payload call field equal to this counts as absent; the conferenced builder uses it to choose
// which old calls and which added party to report.
constexpr std::uint32_t kNoCall = 0xFFFF;
constexpr const char* kCallingFromFirstText = "0000";

void SetConnection(ConnectionID& c, std::uint32_t call, const char* device) {
    c.call = call;
    c.device.Set(device);
}

// An empty text leaves correlatorData untouched rather than setting it to an empty string.
void SetCorrelator(CallEventTail& tail, const std::string& text) {
    if (!text.empty()) tail.correlatorData.Set(text.c_str());
}

// The device, or notKnown for an empty text.
void SetOrNotKnown(TaggedDeviceID& device, const std::string& text) {
    if (text.empty()) {
        device.notKnown = true;
    } else {
        device.SetDialingNumber(text.c_str());
    }
}

// The calling-number rule.
void SetCalling(TaggedDeviceID& calling, const std::string& text, const std::string& first) {
    // Example: text "0000" with first "2001" gives calling 2001; text "3005" gives 3005; text ""
    // gives notKnown; text "0000" with an empty first text also gives notKnown.
    SetOrNotKnown(calling, text == kCallingFromFirstText ? first : text);
}

std::uint32_t FixCause(std::uint32_t cause) {
    return cause == kExchangeCauseRefused ? kCauseRefused : cause;
}

}  // namespace

// The base gets no argument buffer, the cross-ref id as invoke id and a zero time-out. A null name
// is stored as an empty string, which OwnName and BuildPrivate2 then compare and copy.
CstaEventReport::CstaEventReport(CstaAgente& owner, std::uint16_t crossRefId,
                                 const char* deviceName, std::uint16_t deviceNumber)
    : CstaProcesso(owner, nullptr, crossRefId, 0),
      crossRefId_(crossRefId),
      deviceName_(deviceName == nullptr ? "" : deviceName),
      deviceNumber_(deviceNumber) {
    opcode = kOperation;
}

// The cross-ref id goes back to the agent only here, so it stays taken for the monitor's whole
// life.
CstaEventReport::~CstaEventReport() {
    agent.FreeCrossRefId(crossRefId_);
}

// A time-out only stops the timer; nothing is sent to the client.
int CstaEventReport::OnTimeOut() {
    StopTimer();
    return 1;
}

void CstaEventReport::RequestPabxMonitor() {
    CtiRequest request(kMonitorWords);
    request.PutU16(0, deviceNumber_);
    request.PutText(2, kMaxMonitorNameChars + 1, deviceName_.c_str());
    const auto words = request.ToWords();
    agent.SendIoCtrl(ObjectId::APP_PABX_CTI, IoCtrl::IOCTRL_MONITOR_DEVICE, words.data(),
                     kMonitorWords);
}

const char* CstaEventReport::OwnName(std::uint16_t number, const std::string& payloadName) const {
    return number == deviceNumber_ ? deviceName_.c_str() : payloadName.c_str();
}

int CstaEventReport::OnMessagePabx(std::uint32_t callId, std::uint16_t device,
                                   std::uint16_t eventType, const std::uint8_t* data,
                                   std::uint16_t length) {
    // Events for other devices are dropped with 0, except private event 3, which every monitor
    // reports whatever its device.
    if (eventType != CtiEvento::CTI_EVT_PRIVATE_3 && device != deviceNumber_) return 0;
    EventReportArgument argument;
    if (!Build(callId, device, eventType, data, length, argument)) {
        // Build refuses only private event 2 for another device name, answered with 1, and unknown
        // types, answered with 0.
        return eventType == CtiEvento::CTI_EVT_PRIVATE_2 ? 1 : 0;
    }
    // The cross-ref id is set after building, so the builders need not know it.
    argument.crossRefIdentifier.Set(crossRefId_);
    try {
        CstaApduBuffer out;
        // The argument is encoded first and the invoke header then goes into the same buffer; the
        // header takes a fresh invoke id from the agent, not the cross-ref id.
        Encode(out, argument);
        Rose::EncodeInvoke(out, RoseHeader{agent.NextInvokeId(), kOperation});
        agent.SendApdu(out.Data(), out.Size());
    } catch (const CstaInternalError& e) {
        DebugPrintf("CstaEventReport %d: %s\n", crossRefId_, e.Text());
    } catch (const BER_Error& e) {
        DebugPrintf("CstaEventReport %d: %s\n", crossRefId_, BER_Error::Describe(e.code));
    }
    return 0;
}

bool CstaEventReport::Build(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                            const std::uint8_t* data, std::uint16_t length,
                            EventReportArgument& argument) {
    using namespace CtiEvento;
    // Held and retrieved share one builder, as do private events 0, 1 and 3, and out of service
    // and back in service; only private event 2 can still refuse after decoding.
    switch (eventType) {
        case CTI_EVT_CONFERENCED:
            BuildConferenced(callId, device, data, length, argument);
            return true;
        case CTI_EVT_CONNECTION_CLEARED:
            BuildConnectionCleared(callId, data, length, argument);
            return true;
        case CTI_EVT_DELIVERED:
            BuildDelivered(callId, data, length, argument);
            return true;
        case CTI_EVT_DIVERTED:
            BuildDiverted(callId, data, length, argument);
            return true;
        case CTI_EVT_ESTABLISHED:
            BuildEstablished(callId, data, length, argument);
            return true;
        case CTI_EVT_FAILED:
            BuildFailed(callId, data, length, argument);
            return true;
        case CTI_EVT_HELD:
        case CTI_EVT_RETRIEVED:
            BuildHeld(callId, eventType, data, length, argument);
            return true;
        case CTI_EVT_NETWORK_REACHED:
            BuildNetworkReached(callId, device, data, length, argument);
            return true;
        case CTI_EVT_ORIGINATED:
            BuildOriginated(callId, data, length, argument);
            return true;
        case CTI_EVT_QUEUED:
            BuildQueued(callId, data, length, argument);
            return true;
        case CTI_EVT_SERVICE_INITIATED:
            BuildServiceInitiated(callId, argument);
            return true;
        case CTI_EVT_TRANSFERRED:
            BuildTransferred(callId, device, data, length, argument);
            return true;
        case CTI_EVT_PRIVATE_0:
        case CTI_EVT_PRIVATE_1:
        case CTI_EVT_PRIVATE_3:
            BuildPrivate(callId, eventType, data, length, argument);
            return true;
        case CTI_EVT_PRIVATE_2:
            return BuildPrivate2(data, length, argument);
        case CTI_EVT_OUT_OF_SERVICE:
        case CTI_EVT_BACK_IN_SERVICE:
            BuildMaintenance(eventType, data, length, argument);
            return true;
        default:
            return false;
    }
}

void CstaEventReport::BuildConferenced(std::uint32_t callId, std::uint16_t device, Data data,
                                       std::uint16_t length, EventReportArgument& a) {
    const CtiConferencedEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType = CstaCallEvents::kConferenced;
    ConferencedEvent& e = call.Conferenced();
    const char* own = deviceName_.c_str();
    // The old calls depend on which payload device is the monitored one. Example: device equal to
    // devA with callB set gives primary callA and secondary callB; devC gives primary callB only.
    // The cause is set only in these three cases.
    if (device == r.devA) {
        SetConnection(e.primaryOldCall, r.callA, own);
        if (r.callB != kNoCall) SetConnection(e.secondaryOldCall, r.callB, own);
        e.cause.value = kCauseNormal;
    } else if (device == r.devB) {
        SetConnection(e.primaryOldCall, r.callA, own);
        e.cause.value = kCauseNormal;
    } else if (device == r.devC) {
        SetConnection(e.primaryOldCall, r.callB, own);
        e.cause.value = kCauseNormal;
    } else {
        SetConnection(e.primaryOldCall, callId, own);
    }
    SetCorrelator(e, r.correlator);
    e.localConnectionInfo.value = kStateConnected;
    e.controller.SetDialingNumber(r.nameA.c_str());
    // Example: callB present gives nameC; callB absent but callA present gives nameB; both absent
    // gives nameA.
    const std::string& added = r.callB != kNoCall   ? r.nameC
                               : r.callA != kNoCall ? r.nameB
                                                    : r.nameA;
    e.added.SetDialingNumber(added.c_str());
    // Every party gets a new connection on the event's call. Its old connection follows the same
    // device rule, and a devA party gets one only when callB is absent.
    for (const CtiConferencedParty& p : r.parties) {
        auto* item = new ConnectionListItem;
        const char* n = p.name.c_str();
        SetConnection(item->newConnection, callId, n);
        item->endpoint.Set(n);
        if (p.device == r.devA) {
            if (r.callB == kNoCall) SetConnection(item->oldConnection, r.callA, n);
        } else if (p.device == r.devB) {
            SetConnection(item->oldConnection, r.callA, n);
        } else if (p.device == r.devC) {
            SetConnection(item->oldConnection, r.callB, n);
        } else {
            SetConnection(item->oldConnection, callId, n);
        }
        e.connections.Add(item);
    }
}

void CstaEventReport::BuildConnectionCleared(std::uint32_t callId, Data data, std::uint16_t length,
                                             EventReportArgument& a) {
    const CtiConnectionEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType = CstaCallEvents::kConnectionCleared;
    ConnectionClearedEvent& e = call.ConnectionCleared();
    // The own-name rule picks the name; the same name fills both the connection and the device.
    const char* name = OwnName(r.device, r.name);
    SetConnection(e.connection, callId, name);
    e.device.SetDialingNumber(name);
    SetCorrelator(e, r.correlator);
    e.localConnectionInfo.value = CstaAgente::MapCause(r.state);
    e.cause.value = FixCause(r.cause);
}

void CstaEventReport::BuildDelivered(std::uint32_t callId, Data data, std::uint16_t length,
                                     EventReportArgument& a) {
    const CtiDeliveredEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType = CstaCallEvents::kDelivered;
    DeliveredEvent& e = call.Delivered();
    // The delivered payload carries texts t[1]..t[8]: t[2] names the connection and t[4] overrides
    // the device when non-empty.
    const char* name = OwnName(r.devB, r.t[2]);
    SetConnection(e.connection, callId, name);
    e.device.SetDialingNumber(r.t[4].empty() ? name : r.t[4].c_str());
    // The originating connection is filled only when t[3] is non-empty, on the event's own call.
    if (!r.t[3].empty()) SetConnection(e.originatingConnection, callId, r.t[3].c_str());
    SetCalling(e.callingDevice, r.t[5], r.t[1]);
    e.calledDevice.SetDialingNumber(r.t[6].c_str());
    SetCorrelator(e, r.t[7]);
    SetOrNotKnown(e.lastRedirectionDevice, r.t[8]);
    e.localConnectionInfo.value = CstaAgente::MapCause(r.state);
    e.cause.value = r.cause;
}

void CstaEventReport::BuildDiverted(std::uint32_t callId, Data data, std::uint16_t length,
                                    EventReportArgument& a) {
    const CtiDivertedEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType = CstaCallEvents::kDiverted;
    DivertedEvent& e = call.Diverted();
    const char* name = OwnName(r.devB, r.nameB);
    SetConnection(e.connection, callId, name);
    e.divertingDevice.SetDialingNumber(name);
    e.newDestination.SetDialingNumber(OwnName(r.devA, r.nameA));
    SetCorrelator(e, r.correlator);
    e.localConnectionInfo.value = CstaAgente::MapCause(r.state);
    e.cause.value = r.cause;
}

void CstaEventReport::BuildEstablished(std::uint32_t callId, Data data, std::uint16_t length,
                                       EventReportArgument& a) {
    const CtiEstablishedEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType = CstaCallEvents::kEstablished;
    DeliveredEvent& e = call.Delivered();
    // With flag 0 the own-name rule applies to t[2]; otherwise t[2] names the connection and t[3]
    // the device. The redirection and correlator texts sit at t[7] and t[8] here, the reverse of
    // the delivered order.
    if (r.flag == 0) {
        const char* name = OwnName(r.device, r.t[2]);
        SetConnection(e.connection, callId, name);
        e.device.SetDialingNumber(name);
    } else {
        SetConnection(e.connection, callId, r.t[2].c_str());
        e.device.SetDialingNumber(r.t[3].c_str());
    }
    if (!r.t[4].empty()) SetConnection(e.originatingConnection, callId, r.t[4].c_str());
    SetCalling(e.callingDevice, r.t[5], r.t[1]);
    e.calledDevice.SetDialingNumber(r.t[6].c_str());
    SetOrNotKnown(e.lastRedirectionDevice, r.t[7]);
    SetCorrelator(e, r.t[8]);
    // The state is fixed as connected instead of coming from the payload.
    e.localConnectionInfo.value = kStateConnected;
    e.cause.value = r.cause;
}

void CstaEventReport::BuildFailed(std::uint32_t callId, Data data, std::uint16_t length,
                                  EventReportArgument& a) {
    const CtiFailedEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType = CstaCallEvents::kFailed;
    FailedEvent& e = call.Failed();
    const char* name = OwnName(r.device, r.name);
    SetConnection(e.connection, callId, name);
    e.device.SetDialingNumber(name);
    SetOrNotKnown(e.calledDevice, r.called);
    SetCorrelator(e, r.correlator);
    e.localConnectionInfo.value = CstaAgente::MapCause(r.state);
    e.cause.value = FixCause(r.cause);
}

void CstaEventReport::BuildHeld(std::uint32_t callId, std::uint16_t type, Data data,
                                std::uint16_t length, EventReportArgument& a) {
    const CtiConnectionEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType =
        type == CtiEvento::CTI_EVT_HELD ? CstaCallEvents::kHeld : CstaCallEvents::kRetrieved;
    ConnectionClearedEvent& e = call.ConnectionCleared();
    // Held and retrieved skip the own-name rule and take the payload name as it is.
    SetConnection(e.connection, callId, r.name.c_str());
    e.device.SetDialingNumber(r.name.c_str());
    SetCorrelator(e, r.correlator);
    e.localConnectionInfo.value = CstaAgente::MapCause(r.state);
    e.cause.value = r.cause;
}

void CstaEventReport::BuildNetworkReached(std::uint32_t callId, std::uint16_t device, Data data,
                                          std::uint16_t length, EventReportArgument& a) {
    const CtiNetworkReachedEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType = CstaCallEvents::kNetworkReached;
    FailedEvent& e = call.Failed();
    SetConnection(e.connection, callId, r.trunk.c_str());
    e.device.SetDialingNumber(r.trunk.c_str());
    e.calledDevice.SetDialingNumber(r.called.c_str());
    SetCorrelator(e, r.correlator);
    // Example: payload device 12 and event device 12 give connected (3); payload device 12 and
    // event device 15 give initiated (1).
    e.localConnectionInfo.value = r.device == device ? kStateConnected : kStateInitiated;
    e.cause.value = kCauseNormal;
}

void CstaEventReport::BuildOriginated(std::uint32_t callId, Data data, std::uint16_t length,
                                      EventReportArgument& a) {
    const CtiOriginatedEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType = CstaCallEvents::kOriginated;
    OriginatedEvent& e = call.Originated();
    SetConnection(e.originatedConnection, callId, r.originator.c_str());
    // The subject is filled only when the payload marks one as present.
    if (r.subjectFlag != CtiOriginatedEvent::kNoSubject)
        e.subject.SetDialingNumber(r.subject.c_str());
    SetOrNotKnown(e.callingDevice, r.calling);
    e.calledDevice.SetDialingNumber(r.called.c_str());
    SetCorrelator(e, r.correlator);
    e.localConnectionInfo.value = kStateConnected;
    e.cause.value = kCauseNormal;
}

void CstaEventReport::BuildQueued(std::uint32_t callId, Data data, std::uint16_t length,
                                  EventReportArgument& a) {
    const CtiQueuedEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType = CstaCallEvents::kQueued;
    QueuedEvent& e = call.Queued();
    SetConnection(e.queuedConnection, callId, r.queue.c_str());
    // A zero count leaves the field untouched; otherwise the low 16 bits are kept, so 0x10003
    // gives 3.
    if (r.numberQueued != 0) e.numberQueued = static_cast<std::uint16_t>(r.numberQueued & 0xFFFF);
    e.calledDevice.SetDialingNumber(r.called.c_str());
    // Queued events take t1 as the first text for the calling-number rule.
    SetCalling(e.callingDevice, r.calling, r.t1);
    SetCorrelator(e, r.correlator);
    SetOrNotKnown(e.queue, r.queue);
    e.localConnectionInfo.value = CstaAgente::MapCause(r.state);
    SetOrNotKnown(e.lastRedirectionDevice, r.lastRedirection);
    e.cause.value = r.cause;
}

void CstaEventReport::BuildServiceInitiated(std::uint32_t callId, EventReportArgument& a) {
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType = CstaCallEvents::kServiceInitiated;
    ServiceInitiatedEvent& e = call.ServiceInitiated();
    SetConnection(e.initiatedConnection, callId, deviceName_.c_str());
    e.localConnectionInfo.value = kStateInitiated;
    // The agent's cause mark decides between 44 and 22; the state is always initiated.
    e.cause.value =
        agent.EventCauseMark() == CstaAgente::kCauseMarkMakeCall ? kCauseNewCall : kCauseNormal;
}

void CstaEventReport::BuildTransferred(std::uint32_t /*callId*/, std::uint16_t device, Data data,
                                       std::uint16_t length, EventReportArgument& a) {
    const CtiTransferredEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& call = a.eventSpecificInfo.Call();
    call.callType = CstaCallEvents::kTransferred;
    ConferencedEvent& e = call.Conferenced();
    // The event's call id is not used; every call comes from the payload. Example: device equal to
    // devX and not devY gives primary callA and also secondary callB.
    const std::uint32_t primary = device == r.devY ? r.callB : r.callA;
    SetConnection(e.primaryOldCall, primary, deviceName_.c_str());
    if (device == r.devX && primary != r.callB)
        SetConnection(e.secondaryOldCall, r.callB, r.s1.c_str());
    SetCorrelator(e, r.correlator);
    e.localConnectionInfo.value = CstaAgente::MapCause(r.state);
    e.added.SetDialingNumber(r.s2.c_str());
    e.controller.SetDialingNumber(r.s1.c_str());
    // Two list items follow: s3 moves from callA to callC and s2 from callB to callC.
    auto* first = new ConnectionListItem;
    SetConnection(first->newConnection, r.callC, r.s3.c_str());
    first->endpoint.Set(r.s3.c_str());
    SetConnection(first->oldConnection, r.callA, r.s3.c_str());
    e.connections.Add(first);
    auto* second = new ConnectionListItem;
    SetConnection(second->newConnection, r.callC, r.s2.c_str());
    second->endpoint.Set(r.s2.c_str());
    SetConnection(second->oldConnection, r.callB, r.s2.c_str());
    e.connections.Add(second);
    e.cause.value = r.cause;
}

void CstaEventReport::BuildPrivate(std::uint32_t callId, std::uint16_t type, Data data,
                                   std::uint16_t length, EventReportArgument& a) {
    a.eventSpecificInfo.kind = EventSpecificInfo::kPrivate;
    CstaPrivateEvents& e = a.eventSpecificInfo.Private();
    // Private 0 reports the payload's data text with normal cause, and private 1 uses the own-name
    // rule. For private 3 the value is copied and the agent's monitor walk is stopped while
    // building, before the report is encoded.
    if (type == CtiEvento::CTI_EVT_PRIVATE_0) {
        const CtiPrivate0Event r(data, length);
        e.type = 0;
        SetConnection(e.connection, callId, deviceName_.c_str());
        e.data.Set(r.data.c_str());
        e.cause.value = kCauseNormal;
    } else if (type == CtiEvento::CTI_EVT_PRIVATE_1) {
        const CtiPrivate1Event r(data, length);
        e.type = 1;
        const char* name = OwnName(r.device, r.name);
        SetConnection(e.connection, callId, name);
        e.device.Set(name);
    } else {
        const CtiPrivate3Event r(data, length);
        e.type = 3;
        e.value = r.value;
        agent.StopMonitorWalk();
    }
}

bool CstaEventReport::BuildPrivate2(Data data, std::uint16_t length, EventReportArgument& a) {
    const CtiPrivate2Event r(data, length);
    // The payload's device text must equal the monitored name exactly; otherwise nothing is
    // reported.
    if (r.device != deviceName_) return false;
    a.eventSpecificInfo.kind = EventSpecificInfo::kPrivate;
    CstaPrivateEvents& e = a.eventSpecificInfo.Private();
    e.type = 2;
    e.device.Set(r.device.c_str());
    e.deviceB.Set(r.other.c_str());
    return true;
}

void CstaEventReport::BuildMaintenance(std::uint16_t type, Data data, std::uint16_t length,
                                       EventReportArgument& a) {
    const CtiMaintenanceEvent r(data, length);
    a.eventSpecificInfo.kind = EventSpecificInfo::kMaintenance;
    CstaMaintenanceEvents& e = a.eventSpecificInfo.Maintenance();
    e.type = type == CtiEvento::CTI_EVT_OUT_OF_SERVICE ? CstaMaintenanceEvents::kOutOfService
                                                       : CstaMaintenanceEvents::kBackInService;
    e.device.Set(r.device.c_str());
    // Both maintenance events always carry cause 19, whatever the payload says.
    e.cause.value = kCauseMaintenance;
}
