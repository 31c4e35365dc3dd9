#pragma once
// Snapshot call (operation 75): asks the exchange for the devices of one call
// (FRM_CTI_SNAPSHOT_CALL, context = the invoke id, payload the u32 call id) and answers with the
// SnapshotCallData built from FRM_CTI_SNAPSHOT_CALL_RSP:
//   u32 call id, then entries of 32 bytes: u16 connection state, char device[30]
// Each entry gives one item: subject device = its device text; connection = (the answer's call
// id, the first entry's device text); state = the exchange's state through MapCause.
// Events never end it; no answer within the operation time gives error (3, 1).

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaLeadingElementParam.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SnapshotCallData.h"

using CstaSnapshotCallParam = CstaLeadingElementParam<ConnectionID>;

class CstaSnapshotCall : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 75;
    static constexpr std::uint32_t kEntryWords = 16;
    static constexpr std::uint32_t kFirstEntryByte = 4;
    static constexpr std::uint32_t kDeviceBytes = 30;

    CstaSnapshotCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                     std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;
    int OnMessagePabx(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
    int OnMessagePabx(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
    int OnTimeOut() override;

    // The result of an answer.
    static void BuildResult(const std::uint16_t* data, std::uint16_t words,
                            SnapshotCallData& result);

    CstaSnapshotCallParam param{kOperation};
};
