/*
 * Relays billing frames from the collector tool to the exchange's billing application and billing
 * messages from the exchange back to the tool, dropping the exchange's notice that carries this
 * client's own id.
 */
#include "Aplicativos/Interfaces/Bilhetagem/BilhetClient.h"

#include "MiddleWare/Vocabulario.h"

BilhetClient::BilhetClient(const ToolFamily& family, std::uint16_t id, ToolServer& server,
                           Handle socket)
    : ToolClient(family, id, server, socket) {}

BilhetClient::~BilhetClient() {
    CloseClient();
}

void BilhetClient::SizeVerifyAndCorrect(const ToolFrame& frame) {
    if (frame.Kind() == MSG_BILHETAGEM) ForwardFrame(frame);
}

void BilhetClient::ForwardFrame(const ToolFrame& frame) {
    // The count comes from word 3 of the frame through Bounded, and the data starts after the 4
    // header words.
    std::uint16_t count = frame.Bounded(3, kBillingHeaderWords, Family().sizeReport);
    // Any count above 10 is replaced, e.g. a count of 12 forwards only one data word.
    if (count > kMaxForwardCount) count = 1;
    const auto data = frame.WordsFrom(kBillingHeaderWords, count);
    SendBilhetagem(ObjectId::APP_PABX_BILHETAGEM, frame.Code(), data.data(), count);
}

void BilhetClient::OnBilhetagem(std::uint16_t /*origin*/, std::uint16_t code,
                                const std::uint16_t* data, std::uint16_t words) {
    SendTicket(code, data, words);
}

void BilhetClient::SendTicket(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    // words is tested before data[0] is read, so an empty notice is never dereferenced.
    if (code == kOwnNoticeCode && words == 1 && data[0] == GetId()) return;
    Relay({MSG_BILHETAGEM, code, ObjectId::APP_PABX_BILHETAGEM, words}, data, words);
}
