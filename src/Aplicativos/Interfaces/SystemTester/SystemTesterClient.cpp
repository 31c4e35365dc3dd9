/*
 * Handles the system tester's frames that carry extra and CTI messages, and relays the same kinds
 * back to the tool. Incoming frames put the destination in word 2 and the count in word 4 (extra)
 * or word 5 (CTI). Outgoing relays use the same layout with the origin in word 2, so one frame
 * format serves both ways. Other kinds go to ProgClient.
 */
#include "Aplicativos/Interfaces/SystemTester/SystemTesterClient.h"

#include "MiddleWare/Vocabulario.h"
#include "RTOS/Erro.h"

SystemTesterClient::SystemTesterClient(const ToolFamily& family, std::uint16_t id,
                                       ToolServer& server, Handle socket)
    : ProgClient(family, id, server, socket) {}

SystemTesterClient::~SystemTesterClient() {
    CloseClient();
}

void SystemTesterClient::SizeVerifyAndCorrect(const ToolFrame& frame) {
    const std::uint16_t code = frame.Code();
    const std::uint16_t destination = frame.Word(2);
    switch (frame.Kind()) {
        case MSG_EXTRA: {
            const std::uint16_t count = frame.Bounded(4, kExtraHeaderWords, Family().sizeReport);
            // A destination that is not allowed drops the frame without an answer.
            if (!DestinationAllowed(destination, MSG_EXTRA, code)) return;
            const auto data = frame.WordsFrom(kExtraHeaderWords, count);
            SendExtra(destination, code, data.data(), count, frame.Word(3));
            return;
        }
        case MSG_CTI: {
            const std::uint16_t count = frame.Bounded(5, kCtiHeaderWords, Family().sizeReport);
            if (!DestinationAllowed(destination, MSG_CTI, code)) return;
            // Word 3 is the low half and word 4 the high half: 0x0001 and 0x0002 give 0x00020001.
            const std::uint32_t value =
                std::uint32_t{frame.Word(3)} | (std::uint32_t{frame.Word(4)} << 16);
            const auto data = frame.WordsFrom(kCtiHeaderWords, count);
            SendCtiMessage(destination, code, data.data(), count, value);
            return;
        }
        default:
            ProgClient::SizeVerifyAndCorrect(frame);
            return;
    }
}

void SystemTesterClient::OnUnknownKind(const ToolFrame& /*frame*/) {
    Erro(4, "SystemTesterClient recebeu mensagem desconhecida");
}

void SystemTesterClient::OnExtra(std::uint16_t extra, std::uint16_t origin, std::uint16_t code,
                                 const std::uint16_t* data, std::uint16_t words) {
    Relay({MSG_EXTRA, code, origin, extra, words}, data, words);
}

void SystemTesterClient::OnCtiMessage(std::uint32_t value, std::uint16_t origin, std::uint16_t code,
                                      const std::uint16_t* data, std::uint16_t words) {
    // Splits the value back into the low and high words that SizeVerifyAndCorrect joins.
    Relay({MSG_CTI, code, origin, static_cast<std::uint16_t>(value & 0xFFFF),
           static_cast<std::uint16_t>(value >> 16), words},
          data, words);
}
