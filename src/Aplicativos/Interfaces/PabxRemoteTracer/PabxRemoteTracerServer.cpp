/*
 * Runs the remote tracer family's server. kFamily and the default account configure ToolServer,
 * and CreateClient makes a PabxRemoteTracerClient for each connection. OnMessage hands every
 * message except traps to each client's own OnMessage before the base class handles it. OnTrap
 * asks the exchange's monitor to synchronise when the link state reports running.
 */
#include "Aplicativos/Interfaces/PabxRemoteTracer/PabxRemoteTracerServer.h"

#include "Aplicativos/Interfaces/PabxRemoteTracer/PabxRemoteTracerClient.h"
#include "Aplicativos/Interfaces/ToolAccount.h"
#include "MiddleWare/Vocabulario.h"

namespace {
constexpr std::uint16_t kSyncExtra = 0xFFFF;
}

const ToolFamily PabxRemoteTracerServer::kFamily = {
    "PabxRemoteTracerTcpServer",
    Porta::REMOTE_TRACER_BASE,
    500,
    Trap::TRAP_TRACER_CLIENTS,
    0,
    true,
    true,
    true,
    "PabxRemoteTracerClient",
    "PabxRemoteTracerClient::SizeVerifyAndCorrect",
    16000,
    nullptr,
    "PabxRemoteTracer",
    "PabxRemoteTracer",
};

PabxRemoteTracerServer::PabxRemoteTracerServer(std::uint16_t id, Bridge* host)
    : ToolServer(kFamily, id, host,
                 ToolAccount::Words(0, "OrvoPabxRemoteTracer", DefaultPassword())) {
    StartServer();
}

PabxRemoteTracerServer::~PabxRemoteTracerServer() {
    CloseServer();
}

std::unique_ptr<ToolClient> PabxRemoteTracerServer::CreateClient(std::uint16_t id, Handle socket) {
    return std::make_unique<PabxRemoteTracerClient>(kFamily, id, *this, socket);
}

void PabxRemoteTracerServer::OnMessage(std::uint16_t kind, std::uint16_t origin,
                                       std::uint16_t destination, std::uint16_t code,
                                       const std::uint16_t* data, std::uint16_t words) {
    // Traps are left out of the hand-off. The destination is replaced by each client's id, so each
    // client gets the message addressed to itself.
    if (kind != MSG_TRAP) {
        for (ToolClient* c : Clients())
            c->OnMessage(kind, origin, c->GetId(), code, data, words);
    }
    ToolServer::OnMessage(kind, origin, destination, code, data, words);
}

void PabxRemoteTracerServer::OnTrap(std::uint16_t origin, std::uint16_t code,
                                    const std::uint16_t* data, std::uint16_t words) {
    // Only a TRAP_STATE from APP_PONTE_STATUS with at least one data word triggers the sync, and
    // that word must be STATE_RUNNING; the word-count check guards the read of data[0].
    if (origin != ObjectId::APP_PONTE_STATUS || code != Trap::TRAP_STATE || words < 1) return;
    if (data[0] != Trap::STATE_RUNNING) return;
    const std::uint16_t sync[] = {0};
    // The sync request carries a single zero word, sent with kSyncExtra as its extra word.
    SendExtra(ObjectId::APP_PABX_MONITOR, OtherCode::PABX_MONITOR_SYNC, sync, 1, kSyncExtra);
}
