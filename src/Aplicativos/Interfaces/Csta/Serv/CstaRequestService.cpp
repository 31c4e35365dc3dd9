/*
 * Completes call-control requests from the exchange's generic FRM_CTI_RSP answer. Other frames and
 * events are ignored, and a timeout fails the request.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestService.h"

#include "Aplicativos/Cti/CtiAnswer.h"
#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"
#include "RTOS/DebugPrint.h"

int CstaRequestService::OnMessagePabx(std::uint16_t code, const std::uint16_t* data,
                                      std::uint16_t words) {
    // Other frame codes are not this request's answer; returning 1 keeps the process waiting.
    if (code != CtiCode::FRM_CTI_RSP) return 1;
    const CtiAnswer answer(data, words);
    // A truncated answer is dropped unread, so the process keeps waiting and the timer can still
    // end it.
    if (!answer.complete) {
        DebugPrintf("Resposta FRM_CTI_RSP curta demais (%d palavras) descartada\n", words);
        return 1;
    }
    // A non-zero status is passed on unchanged as the error's class, with the answer's value as
    // its code.
    if (answer.status != 0) {
        SendError(answer.status, answer.value);
    } else {
        SendNullResult();
    }
    return 0;
}

int CstaRequestService::OnMessagePabx(std::uint32_t /*callId*/, std::uint16_t /*device*/,
                                      std::uint16_t /*eventType*/, const std::uint8_t* /*data*/,
                                      std::uint16_t /*length*/) {
    return 1;
}

int CstaRequestService::OnTimeOut() {
    StopTimer();
    SendError(CstaReturnError::kSystemResource, 1);
    return 0;
}

void CstaRequestService::SendNullResult() {
    // The NULL is encoded into a fresh result buffer, which SendResult then sends.
    BER_EncodeNullType(NewResultBuffer());
    SendResult();
}
