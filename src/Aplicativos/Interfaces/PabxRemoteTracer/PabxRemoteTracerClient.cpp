/*
 * Serves one remote tracer tool. OnMessage sends each MSG_PABX_TRACE copy to the tool with word 2
 * set to 0 and the word count in word 3, and passes every other kind to ToolClient.
 * SizeVerifyAndCorrect accepts only kind-6 frames, which it forwards and answers at once.
 * RelaysTrap limits relayed traps to origins in the console range.
 */
#include "Aplicativos/Interfaces/PabxRemoteTracer/PabxRemoteTracerClient.h"

#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"

namespace {
constexpr std::uint16_t kConsoleLast = 19999;
}

PabxRemoteTracerClient::PabxRemoteTracerClient(const ToolFamily& family, std::uint16_t id,
                                               ToolServer& server, Handle socket)
    : ToolClient(family, id, server, socket) {}

PabxRemoteTracerClient::~PabxRemoteTracerClient() {
    CloseClient();
}

void PabxRemoteTracerClient::OnMessage(std::uint16_t kind, std::uint16_t origin,
                                       std::uint16_t destination, std::uint16_t code,
                                       const std::uint16_t* data, std::uint16_t words) {
    if (kind != MSG_PABX_TRACE) {
        ToolClient::OnMessage(kind, origin, destination, code, data, words);
        return;
    }
    Relay({MSG_PABX_TRACE, code, 0, words}, data, words);
}

void PabxRemoteTracerClient::SizeVerifyAndCorrect(const ToolFrame& frame) {
    if (frame.Kind() != MSG_IOCTRL) {
        AnswerNotServed(frame);
        return;
    }
    // A forward that ForwardIoCtrl refuses gets no answer here. An accepted one is answered at
    // once with status 1 and no data.
    if (!ForwardIoCtrl(frame)) return;
    DebugPrintf("\tsend ioctrl ;\n");
    SendFrame({MSG_IOCTRL, Status::AnswerOf(frame.Code()), 1, 0, 0});
}

bool PabxRemoteTracerClient::RelaysTrap(std::uint16_t origin, std::uint16_t& appWord) const {
    // Only origins from APP_CONSOLE_FIRST to kConsoleLast inclusive are relayed, under their own
    // number: 19999 passes and 20000 does not.
    if (origin < ObjectId::APP_CONSOLE_FIRST || origin > kConsoleLast) return false;
    appWord = origin;
    return true;
}
