#pragma once
// The system tester server (10119, "SystemTesterTcpServer", site id + 56000): one tool at a time,
// its client with the fixed id 10120, logged in against its account list (default {1, the
// tester's 4-digit code as user and password}). Every extra message it receives goes to its
// client too; when the exchange link comes up (TRAP_STATE 3 from 10204) it asks the exchange's
// monitor 2000 to synchronise (PABX_MONITOR_SYNC [0]).

#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"

class SystemTesterServer final : public ToolServer {
public:
    static const ToolFamily kFamily;
    static constexpr std::uint16_t kClientId = 10120;

    SystemTesterServer(std::uint16_t id, Bridge* host);
    ~SystemTesterServer() override;

    void OnLoginRefused() override;
    void OnExtra(std::uint16_t extra, std::uint16_t origin, std::uint16_t code,
                 const std::uint16_t* data, std::uint16_t words) override;
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override;

protected:
    std::unique_ptr<ToolClient> CreateClient(std::uint16_t id, Handle socket) override;
};
