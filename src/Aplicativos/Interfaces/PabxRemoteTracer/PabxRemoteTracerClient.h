#pragma once
// The remote tracer tool's connection. After its login:
//   kind 6  {6, code, destination, count, data}: MSG_IOCTRL to that destination, answered at
//           once {6, code | 0x8000, 1, 0, 0} (the destination's answer is not relayed)
//   others  {6, code | 0x8000, 0, 0, 0}
// Every copy of the exchange link's data (MSG_PABX_TRACE) reaches the tool as {30, code, 0,
// count, data}; traps of console objects (10000 to 19999) as {7, code, origin, count, data}.

#include <cstdint>

#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"

class PabxRemoteTracerClient final : public ToolClient {
public:
    PabxRemoteTracerClient(const ToolFamily& family, std::uint16_t id, ToolServer& server,
                           Handle socket);
    ~PabxRemoteTracerClient() override;

    void OnMessage(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                   std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;

protected:
    void SizeVerifyAndCorrect(const ToolFrame& frame) override;
    bool RelaysTrap(std::uint16_t origin, std::uint16_t& appWord) const override;
};
