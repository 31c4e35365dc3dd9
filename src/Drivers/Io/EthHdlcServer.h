#pragma once
// The bridge server of the TCP link with the HDLC-like framing (object 10202, "Com Ponte
// EthHdlc"), with {u16 port; host text} in block 0x4003 (60 words; default 61000, "127.0.0.0",
// which names no host: set the exchange's address before enabling the link).

#include <cstdint>
#include <memory>
#include <vector>

#include "Drivers/Io/EthServer.h"

class EthHdlcServer final : public EthServer {
public:
    static constexpr std::uint16_t kLinkWords = 60;
    static constexpr std::uint32_t kClientTimeoutMs = 1000;
    static constexpr std::uint32_t kClientRetryMs = 20000;
    static constexpr std::uint32_t kClientDelayMs = 0;

    explicit EthHdlcServer(std::uint16_t id);
    ~EthHdlcServer() override;

    void ResetClient() override;
    std::vector<std::uint16_t> GetDefaultLinkConfig() override;
    std::unique_ptr<PonteClient> CreateClient(std::uint16_t id) override;

protected:
    void OnLinkConfigChanged() override;
    void ClientRegistration(std::uint32_t& timeoutMs, std::uint32_t& retryMs,
                            std::uint32_t& delayMs) const override;
};
