/*
 * Handles the exchange side of an event service. It waits for the FRM_CTI_RSP answer, and a
 * nonzero status becomes an error to the client. A successful answer records the device, and later
 * events for that device go to OnDeviceEvent. A request-failed event for this transaction or a
 * time-out also ends with an error.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaEventService.h"

#include "Aplicativos/Cti/CtiAnswer.h"
#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiEventRecords.h"
#include "Aplicativos/Cti/CtiRequest.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"

namespace {
constexpr std::uint16_t kNoticeWords = 30;
constexpr std::uint32_t kNoticeKind = 5;
constexpr std::uint16_t kNoticeExtra = 0xFFFF;
}  // namespace

int CstaEventService::OnMessagePabx(std::uint16_t code, const std::uint16_t* data,
                                    std::uint16_t words) {
    if (code != CtiCode::FRM_CTI_RSP) return 1;
    const CtiAnswer answer(data, words);
    // A short answer is logged and dropped, so the operation keeps waiting for another answer or
    // its time-out.
    if (!answer.complete) {
        DebugPrintf("Resposta FRM_CTI_RSP curta demais (%d palavras) descartada\n", words);
        return 1;
    }
    if (answer.status != 0) {
        SendError(answer.status, answer.value);
        return 0;
    }
    // Device events are passed on only after this point, and only for this device.
    eventDevice = answer.device;
    answered_ = true;
    return 1;
}

int CstaEventService::OnMessagePabx(std::uint32_t callId, std::uint16_t device,
                                    std::uint16_t eventType, const std::uint8_t* data,
                                    std::uint16_t length) {
    if (eventType == CtiEvento::CTI_EVT_REQUEST_FAILED) {
        const CtiRequestFailedEvent failed(data, length);
        // Failures that are short or belong to another transaction are ignored.
        if (!failed.complete || failed.transaction != transactionId) return 1;
        requestFailed_ = true;
        SendError(CstaReturnError::kOperational, requestFailedValue_);
        return 0;
    }
    if (!answered_ || device != eventDevice) return 1;
    return OnDeviceEvent(callId, device, eventType, data, length);
}

int CstaEventService::OnTimeOut() {
    StopTimer();
    SendError(CstaReturnError::kSystemResource, 1);
    return 0;
}

void CstaEventService::SendNullResult() {
    BER_EncodeNullType(NewResultBuffer());
    SendResult();
}

void CstaEventService::SendDeviceNotice(std::uint32_t callId, std::uint16_t device) {
    // The transaction number is taken before the device check, so a discarded notice still
    // advances the sequence.
    const std::uint32_t transaction = requests->Next();
    if (!ObjectId::IsPabx(device)) {
        DebugPrintf("Aviso de dispositivo para %d descartado\n", device);
        return;
    }
    // The fields sit at byte offsets: kind 5 at 0, the call id's low 16 bits at 4 (0x12345 gives
    // 0x2345), the device at 6 and the transaction at 8.
    CtiRequest notice(kNoticeWords);
    notice.PutU32(0, kNoticeKind);
    notice.PutU16(4, static_cast<std::uint16_t>(callId & 0xFFFF));
    notice.PutU16(6, device);
    notice.PutU32(8, transaction);
    const auto words = notice.ToWords();
    agent.SendExtra(device, OtherCode::CTI_DEVICE_NOTICE, words.data(), kNoticeWords, kNoticeExtra);
}
