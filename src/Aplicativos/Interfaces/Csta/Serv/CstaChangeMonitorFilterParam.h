/*
 * Holds the decoded change-monitor-filter argument. Decode fills crossRefIdentifier and then
 * monitorFilter, and keeps no trailing CommonArguments.
 */
#pragma once
// The change-monitor-filter argument: SEQUENCE { crossRefIdentifier MonitorCrossRefID,
// monitorFilter MonitorFilter, CommonArguments OPT }.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorCrossRefID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorFilter.h"

class CstaChangeMonitorFilterParam {
public:
    explicit CstaChangeMonitorFilterParam(std::uint32_t op) : opcode(op) {}

    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    MonitorCrossRefID crossRefIdentifier;
    MonitorFilter monitorFilter;
};
