#pragma once
// A device monitor of one client (operation value 21; its invoke id is the monitor's
// cross-reference id). Every exchange CTI event the agent offers it whose device is the
// monitored device (event 50 passes for any device) becomes one EventReport invoke to the
// client, built by the builder of its type:
//
//   type      reported as
//   1 - 13    call event of that CallType
//   14, 15    private event 0, 1
//   50        private event 3; the agent's monitor walk stops after it (one report per client)
//   92, 93    maintenance: out of service, back in service
//   94        private event 2, only when its device text is the monitored device's name
//   0 and any other type: nothing
//
// Builders' common rules: a connection's call is the event's call id unless a payload call is
// named; the own-name rule puts the monitored device's name in place of the payload name that
// goes with the monitored device's number; a calling text of "0000" means the payload's first
// text is the calling number; an empty text gives notKnown where so marked; a correlator is set
// only from a non-empty text; a state goes through MapCause; 257 becomes 56 as the cause of the
// connection-cleared and failed events.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventReportArgument.h"

class CstaEventReport : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 21;
    static constexpr std::uint16_t kMonitorWords = 16;
    static constexpr std::uint32_t kMaxMonitorNameChars = 28;

    CstaEventReport(CstaAgente& agent, std::uint16_t crossRefId, const char* deviceName,
                    std::uint16_t deviceNumber);
    ~CstaEventReport() override;

    int OnMessagePabx(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
    int OnTimeOut() override;

    // IOCTRL_MONITOR_DEVICE to the exchange's CTI application: word 0 the device number, bytes
    // 2-30 the device name (at most 28 characters), byte 31 zero.
    void RequestPabxMonitor();

    // Fills the argument's event for one exchange event; false when nothing is to be reported.
    bool Build(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
               const std::uint8_t* data, std::uint16_t length, EventReportArgument& argument);

    std::uint16_t CrossRefId() const { return crossRefId_; }
    const std::string& DeviceName() const { return deviceName_; }
    std::uint16_t DeviceNumber() const { return deviceNumber_; }

private:
    using Data = const std::uint8_t*;
    void BuildConferenced(std::uint32_t callId, std::uint16_t device, Data data,
                          std::uint16_t length, EventReportArgument& argument);
    void BuildConnectionCleared(std::uint32_t callId, Data data, std::uint16_t length,
                                EventReportArgument& argument);
    void BuildDelivered(std::uint32_t callId, Data data, std::uint16_t length,
                        EventReportArgument& argument);
    void BuildDiverted(std::uint32_t callId, Data data, std::uint16_t length,
                       EventReportArgument& argument);
    void BuildEstablished(std::uint32_t callId, Data data, std::uint16_t length,
                          EventReportArgument& argument);
    void BuildFailed(std::uint32_t callId, Data data, std::uint16_t length,
                     EventReportArgument& argument);
    void BuildHeld(std::uint32_t callId, std::uint16_t type, Data data, std::uint16_t length,
                   EventReportArgument& argument);
    void BuildNetworkReached(std::uint32_t callId, std::uint16_t device, Data data,
                             std::uint16_t length, EventReportArgument& argument);
    void BuildOriginated(std::uint32_t callId, Data data, std::uint16_t length,
                         EventReportArgument& argument);
    void BuildQueued(std::uint32_t callId, Data data, std::uint16_t length,
                     EventReportArgument& argument);
    void BuildServiceInitiated(std::uint32_t callId, EventReportArgument& argument);
    void BuildTransferred(std::uint32_t callId, std::uint16_t device, Data data,
                          std::uint16_t length, EventReportArgument& argument);
    void BuildPrivate(std::uint32_t callId, std::uint16_t type, Data data, std::uint16_t length,
                      EventReportArgument& argument);
    bool BuildPrivate2(Data data, std::uint16_t length, EventReportArgument& argument);
    void BuildMaintenance(std::uint16_t type, Data data, std::uint16_t length,
                          EventReportArgument& argument);

    // The monitored device's name for its own number, else the payload's name.
    const char* OwnName(std::uint16_t number, const std::string& payloadName) const;

    std::uint16_t crossRefId_;
    std::string deviceName_;
    std::uint16_t deviceNumber_;
};
