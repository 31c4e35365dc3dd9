#pragma once
// The billing collector's connection (fixed id 10105, to which the exchange sends its tickets).
// After its login:
//   kind 10  {10, code, x, count, data}: MSG_BILHETAGEM to the exchange's billing application 3
//            (a count above 10 is sent as 1); other kinds are ignored
// Billing messages reach the tool as {10, code, 3, count, data}, except the exchange's notice of
// code 5 whose only word is the client's own id. Traps of 10204 show the link's state.

#include <cstdint>

#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"

class BilhetClient final : public ToolClient {
public:
    static constexpr std::size_t kBillingHeaderWords = 4;
    static constexpr std::uint16_t kMaxForwardCount = 10;
    static constexpr std::uint16_t kOwnNoticeCode = 5;

    BilhetClient(const ToolFamily& family, std::uint16_t id, ToolServer& server, Handle socket);
    ~BilhetClient() override;

    void OnBilhetagem(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                      std::uint16_t words) override;
    void SendTicket(std::uint16_t code, const std::uint16_t* data, std::uint16_t words);

protected:
    void SizeVerifyAndCorrect(const ToolFrame& frame) override;
    void ForwardFrame(const ToolFrame& frame);
};
