#pragma once
// The bridge server of the plain TCP link with byte-stuffed frames (object 10201, "Com Ponte
// Eth"), with {u16 port; host text} in block 0x4003 (26 words; default 61070, "127.0.0.1").
// A new client is made 1000 ms after the old one went, so that the exchange sees the old
// connection end first.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Drivers/Io/PonteServer.h"

class EthServer : public PonteServer {
public:
    static constexpr std::uint16_t kLinkWords = 26;
    static constexpr std::uint32_t kClientTimeoutMs = 1000;
    static constexpr std::uint32_t kClientRetryMs = 3000;
    static constexpr std::uint32_t kClientDelayMs = 3000;
    static constexpr std::uint32_t kRecreateDelayMs = 1000;

    explicit EthServer(std::uint16_t id);

    // The wait before a new client of the servers that make one from now on; tests that bring
    // many links up shorten it.
    static void SetRecreateDelayMs(std::uint32_t ms) { recreateDelayMs_.store(ms); }
    ~EthServer() override;

    void ResetClient() override;
    std::vector<std::uint16_t> GetDefaultLinkConfig() override;
    std::unique_ptr<PonteClient> CreateClient(std::uint16_t id) override;

    // {u16 port; host text} read from a link block (the text stops at its zero or at the end).
    static void ReadLinkBlock(const std::vector<std::uint16_t>& block, std::uint16_t& port,
                              std::string& host);
    static std::vector<std::uint16_t> MakeLinkBlock(std::uint16_t port, const char* host,
                                                    std::uint16_t words);

protected:
    EthServer(std::uint16_t id, const char* name);
    void OnLinkConfigChanged() override;
    void ClientRegistration(std::uint32_t& timeoutMs, std::uint32_t& retryMs,
                            std::uint32_t& delayMs) const override;
    // Deletes the old client and makes a new one after the pause, with the old id if any.
    void RecreateClient();

private:
    static inline std::atomic<std::uint32_t> recreateDelayMs_{kRecreateDelayMs};
};
