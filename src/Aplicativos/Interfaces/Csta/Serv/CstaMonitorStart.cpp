/*
 * Starts a device monitor: resources, monitor type and device are checked in that order, and each
 * refusal frees the cross-reference id. Then the monitor is listed, the exchange is told, and the
 * client is answered; only after that does the monitor ask for its own exchange monitoring. Every
 * path ends the operation (0).
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaMonitorStart.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaEventReport.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorCrossRefID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorFilter.h"

int CstaMonitorStart::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    const std::uint16_t crossRef = agent.AllocCrossRefId();
    // Resources are checked first, so a call monitor asked for with no id left gets (3, 1), not
    // (1, 11).
    if (crossRef == CstaAgente::kNoCrossRef || agent.MonitorCount() >= CstaAgente::kMaxMonitors) {
        agent.FreeCrossRefId(crossRef);
        SendError(CstaReturnError::kSystemResource, 1);
        return 0;
    }
    if (param.monitorType != CstaMonitorStartParam::kDeviceMonitor) {
        agent.FreeCrossRefId(crossRef);
        SendError(CstaReturnError::kOperational, 11);
        return 0;
    }
    const char* name = param.monitorObject.device.Text();
    const std::uint16_t number = param.monitorObject.kind == MonitorObject::Kind::kDevice
                                     ? agent.FindDevice(name)
                                     : CstaAgente::kNoDevice;
    if (number == CstaAgente::kNoDevice) {
        agent.FreeCrossRefId(crossRef);
        SendError(CstaReturnError::kOperational, 12);
        return 0;
    }
    auto monitor = std::make_unique<CstaEventReport>(agent, crossRef, name, number);
    CstaEventReport* started = monitor.get();
    // A monitor the agent's list refuses still gets the result, but never asks the exchange to
    // monitor.
    if (!agent.AddMonitor(std::move(monitor), crossRef)) started = nullptr;

    const std::uint16_t device[] = {number};
    agent.SendPabxRequest(CtiCode::kMonitorStartContext, CtiCode::FRM_CTI_MONITOR_START, device, 1);

    // Written backwards: filter, id, their joint length, then the SEQUENCE tag, so the result
    // reads id before filter.
    CstaApduBuffer& out = NewResultBuffer();
    const std::uint32_t mark = out.Size();
    Encode(out, MonitorFilter{});
    MonitorCrossRefID id;
    id.Set(crossRef);
    Encode(out, id);
    BER_EncodeLength(out, out.SizeSince(mark));
    BER_EncodeSequenceTag(out);
    SendResult();

    if (started != nullptr) started->RequestPabxMonitor();
    return 0;
}
