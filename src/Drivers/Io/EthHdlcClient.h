#pragma once
// The bridge client over TCP with the HDLC-like framing. The first start connects the socket
// (LINK_ERR_TCP_CONNECT when it cannot) and starts the framer; the link comes up at the
// exchange's keep-alive polls, and every poll while not logged in sends the login. A client is
// never reconnected: a lost link makes its server build a new one.
//
// The host "127.0.0.0" (the setting's default), "0.0.0.0" and an empty host mean that no host is
// configured: on Linux they would reach a listener on this machine.

#include <atomic>
#include <cstdint>
#include <string>

#include "Drivers/Io/EthHdlc/EthHdlcFramer.h"
#include "Drivers/Io/PonteClient.h"

class EthHdlcClient final : public PonteClient, public EthHdlcFramer {
public:
    static constexpr std::uint32_t kConnectTimeoutMs = 5000;
    static constexpr int kConnectPollMs = 100;

    EthHdlcClient(std::uint16_t id, PonteServer& server, const char* hostName, std::uint16_t port);
    ~EthHdlcClient() override;

    bool SendFrame(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) override;
    void Reset() override;
    int Stop() override;

    // Link callbacks (the framer's worker thread).
    void OnLinkMessage(std::uint16_t code, const std::uint16_t* words,
                       std::uint16_t count) override;
    void OnLinkLost(const char* cause) override;
    void OnLinkSync() override;

    // Whether a host text names no host at all.
    static bool IsUnconfiguredHost(const std::string& host);

protected:
    void StartLink() override;

private:
    bool OpenTcp();

    std::string hostName_;
    std::uint16_t port_;
    bool tasksStarted_ = false;  // under LinkLock
};
