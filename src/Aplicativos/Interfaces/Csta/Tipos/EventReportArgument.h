#pragma once
// The argument of an EventReport invoke (operation 21):
//   SEQUENCE { crossRefIdentifier MonitorCrossRefID, eventSpecificInfo EventSpecificInfo,
//              extensions CommonArguments OPTIONAL (written when set) }

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CommonArguments.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventSpecificInfo.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorCrossRefID.h"

class EventReportArgument : public BER_Type {
public:
    // The operation value of an EventReport.
    static constexpr std::int32_t kOperation = 21;

    EventReportArgument();

    MonitorCrossRefID crossRefIdentifier;
    EventSpecificInfo eventSpecificInfo;
    CommonArguments extensions;
};

void Encode(BER_Buffer& buffer, const EventReportArgument& value);
