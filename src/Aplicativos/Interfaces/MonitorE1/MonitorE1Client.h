#pragma once
// The E1 monitor tool's connection. The tool numbers the exchange's E1 monitoring objects from 1:
// its application n stands for the exchange object n + id base - 1 (MapIdIn; 0 stays 0), and
// back (MapIdOut). After its login:
//   kind 9  {9, code, app, count, data}: MSG_MONITOR to 301 with {MapIdIn(app), data} in direct
//           mode, else to MapIdIn(app) (the id base for app 0); other kinds are ignored
// Monitor messages come to the tool as {9, code, origin in direct mode / MapIdOut(origin), count,
// data}; traps of 10204 as the exchange link's state. Only exchange objects are addressed.

#include <cstdint>

#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"

class MonitorE1Server;

class MonitorE1Client final : public ToolClient {
public:
    static constexpr std::size_t kMonitorHeaderWords = 4;

    MonitorE1Client(const ToolFamily& family, std::uint16_t id, MonitorE1Server& server,
                    Handle socket);
    ~MonitorE1Client() override;

    void OnMonitor(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                   std::uint16_t words) override;

    std::uint16_t MapIdIn(std::uint16_t app) const;
    std::uint16_t MapIdOut(std::uint16_t id) const;

protected:
    void SizeVerifyAndCorrect(const ToolFrame& frame) override;

private:
    MonitorE1Server& e1_;
};
