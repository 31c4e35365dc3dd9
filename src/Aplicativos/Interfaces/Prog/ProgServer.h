#pragma once
// The programmer tool server (10100, "ProgTcpServer", site id + 51000): any number of tools,
// each with a dynamic id, logged in against its account list (default {0, "OrvoMonitor", the
// built-in password}). State 3 while it has clients; TRAP_PROG_CLIENTS 1 / 0 as the first comes
// and the last goes. A refused login, and a connection refused for want of an id, are published
// as TRAP_ERROR texts.

#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"

class ProgServer final : public ToolServer {
public:
    static const ToolFamily kFamily;
    static constexpr const char* kLoginRefusedText =
        " Senha ou Usuario invalido ao conectar programador";
    static constexpr const char* kNoIdText = " erro ao conectar programador";

    ProgServer(std::uint16_t id, Bridge* host);
    ~ProgServer() override;

    void OnLoginRefused() override;

protected:
    std::unique_ptr<ToolClient> CreateClient(std::uint16_t id, Handle socket) override;
    void OnNoFreeId() override;
};
