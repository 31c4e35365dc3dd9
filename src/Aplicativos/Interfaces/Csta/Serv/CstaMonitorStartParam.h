#pragma once
// The monitor-start argument: SEQUENCE { monitorObject MonitorObject, monitorFilter
// MonitorFilter OPT, monitorType ENUMERATED OPT (0 call, 1 device), CommonArguments OPT }.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorFilter.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorObject.h"

class CstaMonitorStartParam {
public:
    static constexpr std::uint32_t kNoMonitorType = 65535;
    static constexpr std::uint32_t kCallMonitor = 0;
    static constexpr std::uint32_t kDeviceMonitor = 1;

    explicit CstaMonitorStartParam(std::uint32_t op) : opcode(op) {}

    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    MonitorObject monitorObject;
    MonitorFilter monitorFilter;
    std::uint32_t monitorType = kNoMonitorType;
};
