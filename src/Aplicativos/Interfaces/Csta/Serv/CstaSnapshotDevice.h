#pragma once
// Snapshot device (operation 74): asks the exchange for the calls at one device
// (FRM_CTI_SNAPSHOT_DEVICE, context = the invoke id, payload char device[26]: the device's
// dialling text, at most 25 characters) and answers with the SnapshotDeviceData built from
// FRM_CTI_SNAPSHOT_DEVICE_RSP, entries of 32 bytes: u32 call id, u16 state, char device[26].
//
// Consecutive entries of one call id make one item: connection (call id, the call's other
// device: the last entry's text that differs from the snapshot device's, or empty); call state
// from the first 200 states of the call, each through MapCause: one state s is the simple state
// of (s, 255), two are the simple state of (s1, s2), falling back to a compound state of them
// when there is no simple one; three or more are a compound state.
// Events never end it; no answer within the operation time gives error (3, 1).

#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaLeadingElementParam.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SnapshotDeviceData.h"

using CstaSnapshotDeviceParam = CstaLeadingElementParam<DeviceID>;

class CstaSnapshotDevice : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 74;
    static constexpr std::uint32_t kEntryWords = 16;
    static constexpr std::uint32_t kDeviceBytes = 26;
    static constexpr std::uint16_t kRequestWords = 13;
    static constexpr std::uint32_t kMaxStatesPerCall = 200;

    CstaSnapshotDevice(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                       std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;
    int OnMessagePabx(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
    int OnMessagePabx(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
    int OnTimeOut() override;

    // The result of an answer for the snapshot device's dialling text.
    static void BuildResult(const std::uint16_t* data, std::uint16_t words,
                            const std::string& snapshotDevice, SnapshotDeviceData& result);

    CstaSnapshotDeviceParam param{kOperation};
};
