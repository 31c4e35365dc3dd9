/*
 * Snapshots one call. Start sends its call id to the exchange, keyed by the invoke id. BuildResult
 * turns the FRM_CTI_SNAPSHOT_CALL_RSP answer into one SnapshotCallData item per 32-byte entry,
 * which is then encoded and sent. Events are ignored, and a timeout answers error (3, 1).
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaSnapshotCall.h"

#include <string>

#include "Aplicativos/Cti/CtiBytes.h"
#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiRequest.h"
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

int CstaSnapshotCall::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    // Two words carry the u32 call identifier at byte 0.
    CtiRequest request(2);
    request.PutU32(0, param.element.call);
    const auto words = request.ToWords();
    SendPabxRequestByInvokeId(CtiCode::FRM_CTI_SNAPSHOT_CALL, words.data(), request.Words());
    return 1;
}

void CstaSnapshotCall::BuildResult(const std::uint16_t* data, std::uint16_t words,
                                   SnapshotCallData& result) {
    // Fewer than two words cannot hold the call id, so the result stays empty.
    if (words < 2) return;
    const std::uint32_t callId = CtiBytes::U32At(data, words, 0);
    // Example: 34 words give (34 - 2) / 16 = 2 entries, at bytes 4 and 36; a trailing partial
    // entry is dropped.
    const std::uint32_t entries = (words - 2u) / kEntryWords;
    std::string first;
    for (std::uint32_t e = 0; e < entries; ++e) {
        const std::uint32_t at = kFirstEntryByte + e * kEntryWords * 2;
        const std::uint16_t state = CtiBytes::U16At(data, words, at);
        const std::string device =
            CtiBytes::TextAt(data, words, at + 2, kDeviceBytes, kDeviceBytes - 1);
        if (e == 0) first = device;
        auto* info = new SnapshotCallResponseInfo;
        info->deviceOnCall.SetDialingNumber(device.c_str());
        info->callIdentifier.call = callId;
        // Every item's connection uses the first entry's device, which is set at e == 0 before any
        // item is built.
        info->callIdentifier.device.Set(first.c_str());
        info->localConnectionState.value = CstaAgente::MapCause(state);
        result.Add(info);
    }
}

int CstaSnapshotCall::OnMessagePabx(std::uint16_t code, const std::uint16_t* data,
                                    std::uint16_t words) {
    // Any other frame is not this snapshot's answer and leaves the process waiting.
    if (code != CtiCode::FRM_CTI_SNAPSHOT_CALL_RSP) return 1;
    SnapshotCallData result;
    BuildResult(data, words, result);
    // The answer's content is not otherwise checked, so a short answer is sent as an empty
    // snapshot.
    Encode(NewResultBuffer(), result);
    SendResult();
    return 0;
}

int CstaSnapshotCall::OnMessagePabx(std::uint32_t /*callId*/, std::uint16_t /*device*/,
                                    std::uint16_t /*eventType*/, const std::uint8_t* /*data*/,
                                    std::uint16_t /*length*/) {
    return 1;
}

int CstaSnapshotCall::OnTimeOut() {
    StopTimer();
    SendError(CstaReturnError::kSystemResource, 1);
    return 0;
}
