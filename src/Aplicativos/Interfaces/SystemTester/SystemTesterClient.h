#pragma once
// The system tester's connection (fixed id 10120, so exchange objects can answer it directly).
// After its login it handles the programmer's kinds 3 and 6 and:
//   kind 5   {5, code, destination, extra, count, data}: MSG_EXTRA to that destination
//   kind 20  {20, code, destination, value low, value high, count, data}: MSG_CTI
//   others   reported, not answered
// and shows the tool every extra message as {5, code, origin, extra, count, data} and every CTI
// message as {20, code, origin, value low, value high, count, data}.

#include <cstdint>

#include "Aplicativos/Interfaces/Prog/ProgClient.h"

class SystemTesterClient final : public ProgClient {
public:
    static constexpr std::size_t kExtraHeaderWords = 5;
    static constexpr std::size_t kCtiHeaderWords = 6;

    SystemTesterClient(const ToolFamily& family, std::uint16_t id, ToolServer& server,
                       Handle socket);
    ~SystemTesterClient() override;

    void OnExtra(std::uint16_t extra, std::uint16_t origin, std::uint16_t code,
                 const std::uint16_t* data, std::uint16_t words) override;
    void OnCtiMessage(std::uint32_t value, std::uint16_t origin, std::uint16_t code,
                      const std::uint16_t* data, std::uint16_t words) override;

protected:
    void SizeVerifyAndCorrect(const ToolFrame& frame) override;
    void OnUnknownKind(const ToolFrame& frame) override;
};
