/*
 * Serves the programmer tools. The constructor hands the shared family and a one-entry default
 * account to ToolServer and starts listening, and the destructor closes the server. Refused logins
 * and exhausted ids are published as TRAP_ERROR texts.
 */
#include "Aplicativos/Interfaces/Prog/ProgServer.h"

#include "Aplicativos/Interfaces/Prog/ProgClient.h"
#include "Aplicativos/Interfaces/ToolAccount.h"
#include "MiddleWare/Vocabulario.h"

const ToolFamily ProgServer::kFamily = {
    "ProgTcpServer",
    Porta::PROG_BASE,
    2000,
    Trap::TRAP_PROG_CLIENTS,
    0,
    true,
    true,
    false,
    "ProgClient",
    "ProgClient::SizeVerifyAndCorrect",
    32768,
    "Tamanho do buffer excedido",
    "PROGRAMADOR",
    "Programador",
};

ProgServer::ProgServer(std::uint16_t id, Bridge* host)
    : ToolServer(kFamily, id, host, ToolAccount::Words(0, "OrvoMonitor", DefaultPassword())) {
    StartServer();
}

ProgServer::~ProgServer() {
    CloseServer();
}

// Every accepted socket gets a ProgClient with the same family and a reference to this server.
std::unique_ptr<ToolClient> ProgServer::CreateClient(std::uint16_t id, Handle socket) {
    return std::make_unique<ProgClient>(kFamily, id, *this, socket);
}

void ProgServer::OnLoginRefused() {
    PublishText(Trap::TRAP_ERROR, kLoginRefusedText);
}

void ProgServer::OnNoFreeId() {
    PublishText(Trap::TRAP_ERROR, kNoIdText);
}
