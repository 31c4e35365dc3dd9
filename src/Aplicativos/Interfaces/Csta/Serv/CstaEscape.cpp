/*
 * Serves escape operations as private requests. Start either asks the exchange for its existing
 * devices or sends an escape request holding one byte. OnMessagePabx turns the matching reply into
 * a CommonArguments result carrying a device list or a value, then ends. Events are ignored, and a
 * timeout ends the operation with an error.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaEscape.h"

#include "Aplicativos/Cti/CtiBytes.h"
#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiRequest.h"
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"
#include "RTOS/DebugPrint.h"

CstaEscape::~CstaEscape() {
    LogLine(LogLevel::Debug, "CstaEscape::~CstaEscape");
}

int CstaEscape::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    const PrivateRequest& request = param.Request();
    // Both requests are sent by invoke id, so the reply is matched to this operation through it.
    if (request.kind == PrivateRequest::kQuery) {
        SendPabxRequestByInvokeId(CtiCode::FRM_CTI_DEVICES_EXISTENTES, nullptr, 0);
        LogLine(LogLevel::Debug, "Solicitado FRM_CTI_DEVICES_EXISTENTES");
    } else if (request.kind == PrivateRequest::kEscapeValue) {
        CtiRequest escape(kEscapeWords);
        // A zero value leaves bytes 0 and 1 unset. Otherwise byte 0 is 1 and byte 1 holds only the
        // low byte, so 0x1234 sends 0x34.
        if (request.value != 0) {
            escape.PutByte(0, 1);
            escape.PutByte(1, static_cast<std::uint8_t>(request.value & 0xFF));
        }
        const auto words = escape.ToWords();
        SendPabxRequestByInvokeId(CtiCode::FRM_CTI_ESCAPE, words.data(), escape.Words());
    }
    return 1;
}

void CstaEscape::BuildDeviceList(const std::uint16_t* data, std::uint16_t words,
                                 CommonArguments& result) {
    PrivateAnswer& answer = result.privateData.choice.answer;
    answer.kind = PrivateAnswer::kDeviceList;
    // Whole records only: a trailing partial record is skipped. Offsets are in bytes, so record r
    // starts at r * kRecordWords * 2, and record 1 starts at byte 2 * kRecordWords.
    const std::uint32_t records = words / kRecordWords;
    for (std::uint32_t r = 0; r < records; ++r) {
        const std::uint32_t at = r * kRecordWords * 2;
        auto* entry = new PrivateDeviceEntry;
        entry->deviceNumber = CtiBytes::U16At(data, words, at);
        // The exchange's raw device type is mapped through the agent's table before it goes into
        // the answer.
        entry->deviceType = CstaAgente::MapDeviceType(CtiBytes::U16At(data, words, at + 2));
        entry->flag = CtiBytes::ByteAt(data, words, at + 4) != 0;
        // The name is read as a fixed field of kNameBytes bytes starting at kNameOffset within the
        // record.
        entry->name.Set(
            CtiBytes::TextAt(data, words, at + kNameOffset, kNameBytes, kNameBytes).c_str());
        answer.AddDevice(entry);
    }
}

void CstaEscape::SendCommonArgumentsResult(const CommonArguments& result) {
    Encode(NewResultBuffer(), result);
    SendResult();
}

int CstaEscape::OnMessagePabx(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    if (code == CtiCode::FRM_CTI_DEVICES_EXISTENTES_RSP) {
        LogLine(LogLevel::Debug, "recebido resposta de FRM_CTI_DEVICES_EXISTENTES_RSP");
        CommonArguments result;
        BuildDeviceList(data, words, result);
        SendCommonArgumentsResult(result);
        return 0;
    }
    if (code == CtiCode::FRM_CTI_ESCAPE) {
        CommonArguments result;
        PrivateAnswer& answer = result.privateData.choice.answer;
        answer.kind = PrivateAnswer::kValue;
        // The escape reply's value is its byte 1.
        answer.value = CtiBytes::ByteAt(data, words, 1);
        SendCommonArgumentsResult(result);
        return 0;
    }
    // Other codes are logged and leave the operation waiting.
    LogLine(LogLevel::Debug, "CstaEscape::OnMessagePabx Default %d", code);
    return 1;
}

int CstaEscape::OnMessagePabx(std::uint32_t /*callId*/, std::uint16_t /*device*/,
                              std::uint16_t /*eventType*/, const std::uint8_t* /*data*/,
                              std::uint16_t /*length*/) {
    LogLine(LogLevel::Debug, "CstaEscape::OnMessagePabx 1");
    return 1;
}

// The timer is stopped first, then the operation ends with a system-resource error.
int CstaEscape::OnTimeOut() {
    StopTimer();
    LogLine(LogLevel::Debug, "CstaEscape::OnTimeOut");
    SendError(CstaReturnError::kSystemResource, 1);
    return 0;
}
