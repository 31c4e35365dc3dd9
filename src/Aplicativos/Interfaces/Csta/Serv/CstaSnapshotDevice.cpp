/*
 * Snapshots the calls at one device. Start sends the device's dialling text to the exchange, keyed
 * by the invoke id. BuildResult groups the answer's 32-byte entries by consecutive call id and
 * builds one SnapshotDeviceData item per group through AddCall. The snapshot device's own text,
 * truncated as it was sent, is used to find each call's other device. Events are ignored, and a
 * timeout answers error (3, 1).
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaSnapshotDevice.h"

#include <vector>

#include "Aplicativos/Cti/CtiBytes.h"
#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiRequest.h"
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CallState.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

namespace {

// The dialling text of the snapshot device (empty when it was given by number).
std::string DialingText(const DeviceID& device) {
    return device.text.IsSet() ? device.text.Text() : "";
}

// Builds one item from a call's id, its other device text and its mapped states; BuildResult
// always passes at least one state.
void AddCall(SnapshotDeviceData& result, std::uint32_t callId, const std::string& other,
             const std::vector<std::uint32_t>& states) {
    auto* info = new SnapshotDeviceResponseInfo;
    info->connectionIdentifier.call = callId;
    info->connectionIdentifier.device.Set(other.c_str());
    CallState& state = info->localCallState;
    auto compound = [&state, &states] {
        for (std::uint32_t s : states) {
            auto* item = new LocalConnectionState;
            item->value = s;
            state.Add(item);
        }
    };
    // One or two states try for a simple state, with 255 standing for a missing second state. If
    // SimpleCallStateOf gives kNoSimple, or there are three or more states, each state becomes one
    // LocalConnectionState of a compound state.
    if (states.size() == 1 || states.size() == 2) {
        const std::uint32_t simple =
            SimpleCallStateOf(states[0], states.size() == 2 ? states[1] : 255);
        if (simple != CallState::kNoSimple) {
            state.simple = simple;
        } else {
            compound();
        }
    } else {
        compound();
    }
    result.Add(info);
}

}  // namespace

int CstaSnapshotDevice::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    // 13 words hold the 26-byte device field, so at most 25 characters are sent; a device given
    // without text sends an empty field.
    CtiRequest request(kRequestWords);
    request.PutText(0, kDeviceBytes, DialingText(param.element).c_str());
    const auto words = request.ToWords();
    SendPabxRequestByInvokeId(CtiCode::FRM_CTI_SNAPSHOT_DEVICE, words.data(), request.Words());
    return 1;
}

void CstaSnapshotDevice::BuildResult(const std::uint16_t* data, std::uint16_t words,
                                     const std::string& snapshotDevice,
                                     SnapshotDeviceData& result) {
    // A trailing partial entry is dropped: 40 words give 2 entries, at bytes 0 and 32.
    const std::uint32_t entries = words / kEntryWords;
    std::uint32_t call = 0;
    std::string other;
    std::vector<std::uint32_t> states;
    for (std::uint32_t e = 0; e < entries; ++e) {
        const std::uint32_t at = e * kEntryWords * 2;
        const std::uint32_t callId = CtiBytes::U32At(data, words, at);
        // Grouping follows consecutive ids only: ids 7, 8, 7 give three items.
        if (e > 0 && callId != call) {
            AddCall(result, call, other, states);
            other.clear();
            states.clear();
        }
        call = callId;
        // Entries past a call's 200th are skipped whole, so their device text no longer updates
        // other.
        if (states.size() >= kMaxStatesPerCall) continue;
        states.push_back(CstaAgente::MapCause(CtiBytes::U16At(data, words, at + 4)));
        const std::string device =
            CtiBytes::TextAt(data, words, at + 6, kDeviceBytes, kDeviceBytes - 1);
        // Example: for the snapshot device "201", entries (7, "201") and (7, "305") give call 7
        // the other device "305". A call whose entries all name "201" gets an empty one.
        if (device != snapshotDevice) other = device;
    }
    // Flushes the last group; with no entries the result stays empty.
    if (entries > 0) AddCall(result, call, other, states);
}

int CstaSnapshotDevice::OnMessagePabx(std::uint16_t code, const std::uint16_t* data,
                                      std::uint16_t words) {
    // Other frames are not this answer; returning 1 keeps the process waiting.
    if (code != CtiCode::FRM_CTI_SNAPSHOT_DEVICE_RSP) return 1;
    SnapshotDeviceData result;
    // Compared as the exchange was sent it: at most 25 characters.
    BuildResult(data, words, DialingText(param.element).substr(0, kDeviceBytes - 1), result);
    Encode(NewResultBuffer(), result);
    SendResult();
    return 0;
}

int CstaSnapshotDevice::OnMessagePabx(std::uint32_t /*callId*/, std::uint16_t /*device*/,
                                      std::uint16_t /*eventType*/, const std::uint8_t* /*data*/,
                                      std::uint16_t /*length*/) {
    return 1;
}

int CstaSnapshotDevice::OnTimeOut() {
    StopTimer();
    SendError(CstaReturnError::kSystemResource, 1);
    return 0;
}
