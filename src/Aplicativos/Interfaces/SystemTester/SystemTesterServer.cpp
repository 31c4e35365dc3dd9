/*
 * Serves the system tester tool: a ToolServer built on the shared kFamily descriptor that makes
 * one SystemTesterClient per accepted connection. Every extra message the server receives is
 * handed on to each of its clients. When 10204 reports the exchange link running, it asks the PABX
 * monitor to synchronise. The constructor starts the server and the destructor closes it.
 */
#include "Aplicativos/Interfaces/SystemTester/SystemTesterServer.h"

#include "Aplicativos/Interfaces/Prog/ProgServer.h"
#include "Aplicativos/Interfaces/SystemTester/SystemTesterClient.h"
#include "Aplicativos/Interfaces/ToolAccount.h"
#include "MiddleWare/Vocabulario.h"

namespace {
constexpr std::uint16_t kSyncExtra = 0xFFFF;
}

// The family descriptor handed both to the base server and to each client CreateClient makes.
const ToolFamily SystemTesterServer::kFamily = {
    "SystemTesterTcpServer",
    Porta::SYSTEM_TESTER_BASE,
    500,
    Trap::TRAP_TESTER_CLIENTS,
    kClientId,
    false,
    true,
    true,
    "SystemTesterClient",
    "SystemTesterClient::SizeVerifyAndCorrect",
    16000,
    nullptr,
    "SystemTester",
    "SystemTester",
};

// The default account list is one record packed by ToolAccount::Words: flag 1, so sessions under
// that user keep a trace file, and the tester code as both user and password.
SystemTesterServer::SystemTesterServer(std::uint16_t id, Bridge* host)
    : ToolServer(kFamily, id, host,
                 ToolAccount::Words(1, DefaultTesterCode(), DefaultTesterCode())) {
    StartServer();
}

SystemTesterServer::~SystemTesterServer() {
    CloseServer();
}

std::unique_ptr<ToolClient> SystemTesterServer::CreateClient(std::uint16_t id, Handle socket) {
    return std::make_unique<SystemTesterClient>(kFamily, id, *this, socket);
}

void SystemTesterServer::OnLoginRefused() {
    // A refused login is published as a TRAP_ERROR trap carrying the same text the programmer's
    // server uses.
    PublishText(Trap::TRAP_ERROR, ProgServer::kLoginRefusedText);
}

void SystemTesterServer::OnExtra(std::uint16_t extra, std::uint16_t origin, std::uint16_t code,
                                 const std::uint16_t* data, std::uint16_t words) {
    // The server passes the message to each client unfiltered; whether anything reaches a tool is
    // decided on the client side.
    for (ToolClient* c : Clients())
        c->OnExtra(extra, origin, code, data, words);
}

void SystemTesterServer::OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                                std::uint16_t words) {
    // Only a TRAP_STATE from 10204 with at least one data word passes; the words check keeps
    // data[0] from being read on an empty trap.
    if (origin != ObjectId::APP_PONTE_STATUS || code != Trap::TRAP_STATE || words < 1) return;
    if (data[0] != Trap::STATE_RUNNING) return;
    const std::uint16_t sync[] = {0};
    // Each running report sends a fresh sync request: a one-word payload {0} with kSyncExtra as
    // its extra word.
    SendExtra(ObjectId::APP_PABX_MONITOR, OtherCode::PABX_MONITOR_SYNC, sync, 1, kSyncExtra);
}
