#pragma once
// The manager tool server (10113, "OrvoManagerTcpServer", site id + 54000): any number of tools,
// each with a dynamic id (default account {0, "OrvoManager", the built-in password}).
//
// Every message the server receives is copied to each of its clients (same kind, origin, code
// and data, addressed to the client) before the server handles it, so the manager tool sees
// what reaches the server. Besides the common management requests it takes:
//   4 IOCTRL_SHUTDOWN        from one of its own logged-in clients only: the console shuts down
//                            (no answer)
//   9 IOCTRL_PRINT_CLIENTS   answers 1, then prints the list below on the debug output
// and keeps the list of every tool and CSTA client of the console from their notices
// (MSG_MANAGER code 100, ManagerClientNotice.h); code 101 prints it.

#include <cstdint>
#include <memory>
#include <vector>

#include "Aplicativos/Interfaces/ManagerClientNotice.h"
#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"

class OrvoManagerServer final : public ToolServer {
public:
    static const ToolFamily kFamily;
    static constexpr std::uint16_t kPrintListCode = 101;

    OrvoManagerServer(std::uint16_t id, Bridge* host);
    ~OrvoManagerServer() override;

    void OnMessage(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                   std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
    void OnManager(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                   std::uint16_t words) override;
    void PrintClientList();

    // Its tools open with code 17, then log in with code 16 (OrvoManagerClient.h).
    LoginRules Rules() const override;
    std::vector<std::uint16_t> OpeningFrame(std::uint16_t id) const override;

    // ListaDeClientesTcpConectados, for the host thread.
    const std::vector<ManagerClientNotice>& ConnectedClients() const { return connected_; }

protected:
    std::unique_ptr<ToolClient> CreateClient(std::uint16_t id, Handle socket) override;
    bool OnFamilyIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                        std::uint16_t words) override;

private:
    std::vector<ManagerClientNotice> connected_;
};
