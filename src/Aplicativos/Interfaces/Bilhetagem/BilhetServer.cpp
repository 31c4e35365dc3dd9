/*
 * Serves the billing collector: keeps the exchange's billing password, refreshed from the
 * exchange's configuration application at link-up, at accepts and on change notices, and checks
 * logins against it; the clients it creates are BilhetClient. A mutex guards the password between
 * the handlers that write it and CheckAccount.
 */
#include "Aplicativos/Interfaces/Bilhetagem/BilhetServer.h"

#include "Aplicativos/Interfaces/Bilhetagem/BilhetClient.h"
#include "Aplicativos/Interfaces/ToolAccount.h"
#include "Aplicativos/Interfaces/ToolServer/ToolText.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/TickCount.h"

const ToolFamily BilhetServer::kFamily = {
    "BilhetTcpServer",
    Porta::BILHET_BASE,
    2000,
    Trap::TRAP_BILHET_CLIENTS,
    kClientId,
    false,
    true,
    true,
    "BilhetClient",
    "BilhetClient::SizeVerifyAndCorrect",
    8500,
    nullptr,
    "BILHETE",
    "Bilhetagem",
};

BilhetServer::BilhetServer(std::uint16_t id, Bridge* host)
    : ToolServer(kFamily, id, host, ToolAccount::Words(0, kUser, DefaultPassword())),
      password_(DefaultPassword()) {
    // Listening starts only after password_ is set.
    StartServer();
}

BilhetServer::~BilhetServer() {
    CloseServer();
    const std::uint16_t payload[] = {0, GetId(), 0, 0, 0};
    // After serving stops, the subscription made in OnTrap is dropped with a five-word payload
    // holding the own id.
    SendAlways(MSG_APLICACAO, ObjectId::APP_PABX_BILHET_CONFIG, Apl::APL_UNSUBSCRIBE, payload, 5);
}

std::unique_ptr<ToolClient> BilhetServer::CreateClient(std::uint16_t id, Handle socket) {
    return std::make_unique<BilhetClient>(kFamily, id, *this, socket);
}

bool BilhetServer::CheckAccount(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> guard(passwordMutex_);
    // A stored password longer than a client may send refuses every login instead of being
    // compared.
    if (user != kUser || password_.size() > ToolClient::kMaxPasswordChars) return false;
    const auto words = ToolAccount::Words(0, kUser, password_);
    // The password is packed into account words and read back as an account list, so the
    // comparison goes through ToolAccount's PasswordIs like any other account.
    return ToolAccount::List(words.data(), ToolAccount::kWords).at(0).PasswordIs(password);
}

void BilhetServer::OnAccepting() {
    const std::uint32_t now = platform::TickCount::Now();
    // The unsigned difference stays correct across tick wrap; e.g. last read at 5000, an accept at
    // 5600 gives 600 < 1000 and no read, one at 6100 reads again. The first accept always reads.
    if (readAtAccept_ && now - readAtAcceptTick_ < kPasswordReadMs) return;
    readAtAccept_ = true;
    readAtAcceptTick_ = now;
    RequestReadMemoria(ObjectId::APP_PABX_BILHET_CONFIG, kPasswordBlock);
}

void BilhetServer::OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                          std::uint16_t words) {
    if (origin != ObjectId::APP_PONTE_STATUS || code != Trap::TRAP_CONNECT || words < 1) return;
    if (data[0] != Trap::TRAP_ONLINE) return;
    // Subscribing before reading means a change made after the read still arrives as a notice.
    SubscribeMemoria(ObjectId::APP_PABX_BILHET_CONFIG);
    RequestReadMemoria(ObjectId::APP_PABX_BILHET_CONFIG, kPasswordBlock);
}

void BilhetServer::OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                       const std::uint16_t* data, std::uint16_t words,
                                       std::uint16_t /*status*/) {
    // The answer's status is not looked at; any nonempty block 7 replaces the password.
    TakePassword(app, bloco, data, words);
}

void BilhetServer::OnSubscribedMemoriaChanged(std::uint16_t app, std::uint16_t bloco,
                                              const std::uint16_t* data, std::uint16_t words) {
    TakePassword(app, bloco, data, words);
}

void BilhetServer::TakePassword(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* data,
                                std::uint16_t words) {
    // An empty block leaves the current password in place.
    if (app != ObjectId::APP_PABX_BILHET_CONFIG || bloco != kPasswordBlock || words == 0) return;
    std::lock_guard<std::mutex> guard(passwordMutex_);
    password_ = ToolText::Unpack(data, words);
}
