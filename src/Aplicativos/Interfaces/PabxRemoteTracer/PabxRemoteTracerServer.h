#pragma once
// The remote tracer server (10114, "PabxRemoteTracerServer", site id + 55000): any number of
// tools, each with a dynamic id (default account {0, "OrvoPabxRemoteTracer", the built-in
// password}; the user fills its 20 bytes). The bridge client copies every data message of the
// exchange link to this server (MSG_PABX_TRACE), and the bridge asks the exchange for its trace
// while this server publishes TRAP_TRACER_CLIENTS 1, that is while it has clients. Every message
// it receives but traps (which the clients hear themselves) is handed to each client, then
// handled. When the link comes up (TRAP_STATE 3 from 10204) it asks the exchange's monitor 2000
// to synchronise (PABX_MONITOR_SYNC [0]). State 3 while it has clients.

#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"

class PabxRemoteTracerServer final : public ToolServer {
public:
    static const ToolFamily kFamily;

    PabxRemoteTracerServer(std::uint16_t id, Bridge* host);
    ~PabxRemoteTracerServer() override;

    void OnMessage(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                   std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override;

protected:
    std::unique_ptr<ToolClient> CreateClient(std::uint16_t id, Handle socket) override;
};
