#pragma once
// The bridge server of the serial link (object 10200, "Com Ponte 232"), with its port setting
// {u32 speed; char port name[52]} in block 0x4002 (default 57600, "COM1"). It also lists the
// serial ports for a requester (IOCTRL_LIST_COMPORTS).

#include <cstdint>
#include <memory>
#include <vector>

#include "Drivers/Io/PonteServer.h"

class GetCommPorts;

class UartServer final : public PonteServer {
public:
    static constexpr std::uint32_t kClientTimeoutMs = 4000;
    static constexpr std::uint32_t kClientRetryMs = 15000;
    static constexpr std::uint32_t kClientDelayMs = 1000;

    explicit UartServer(std::uint16_t id);
    ~UartServer() override;

    void ResetClient() override;
    std::vector<std::uint16_t> GetDefaultLinkConfig() override;
    std::unique_ptr<PonteClient> CreateClient(std::uint16_t id) override;

protected:
    bool OnVariantIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                         std::uint16_t words) override;
    void OnLinkConfigChanged() override;
    void ClientRegistration(std::uint32_t& timeoutMs, std::uint32_t& retryMs,
                            std::uint32_t& delayMs) const override;

private:
    std::unique_ptr<GetCommPorts> listing_;
};
