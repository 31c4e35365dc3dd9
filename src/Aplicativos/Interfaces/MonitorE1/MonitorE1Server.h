#pragma once
// The E1 monitor server (10106, "MonitorE1TcpServer", site id + 53000): any number of tools, each
// with a dynamic id (default account {0, "OrvoMonitorE1", the built-in password}).
//
// It follows the exchange's E1 monitoring:
// - a message of code 79 from 301 switches direct mode on (the exchange has its own E1 monitor
//   object 301); from any other origin it switches it off and its first data word becomes the
//   id base (the exchange object of the tool's application 1; 5000 at first), and when the
//   first E1 configuration word is 3 or more PABX_MONITOR_SYNC goes to 301;
// - every other message but traps and code 0xFFFE is copied to each client, then handled;
// - when the link comes up (TRAP_STATE 3 from 10204) it reads block 0 of the exchange's 102
//   through 118 (the E1 configuration); any other link state clears direct mode and the
//   configuration;
// - the configuration's answer (two words or more) starts a 2000 ms poll: up to 31 times in the
//   server's life it asks 101 for the state of 111 (IOCTRL_STATE [111]); the first answer that
//   is not "unreachable", or the 31st tick, stops the poll and sends PABX_MONITOR_SYNC [0] to
//   2000.
// The last client leaving publishes TRAP_CTI_CLIENTS 0 and no state trap.

#include <atomic>
#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/Prog/ProgConverter.h"
#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"

class MonitorE1Server final : public ToolServer {
public:
    static const ToolFamily kFamily;
    static constexpr std::uint16_t kInitialIdBase = 5000;
    static constexpr std::uint16_t kModeCode = 79;
    // The exchange's application whose block 0 holds the E1 configuration.
    static constexpr std::uint16_t kConfigApp = 102;
    static constexpr std::uint16_t kConfigBlock = 0;
    static constexpr std::uint16_t kPollPeriodMs = 2000;
    static constexpr std::uint8_t kMaxPolls = 31;
    static constexpr std::uint16_t kDirectConfigAtLeast = 3;

    MonitorE1Server(std::uint16_t id, Bridge* host);
    ~MonitorE1Server() override;

    std::uint16_t IdBase() const { return idBase_.load(); }
    bool IsDirect() const { return direct_.load(); }
    std::uint16_t Config(int i) const { return config_[i].load(); }
    std::uint8_t PollCount() const { return polls_.load(); }
    // The running poll timer, or 0xFFFF.
    std::uint16_t PollTimer() const { return pollTimer_.load(); }
    // The poll's period (kPollPeriodMs unless set) for the polls started from now on; tests
    // shorten it.
    void SetPollPeriod(std::uint16_t ms) { pollPeriodMs_.store(ms); }

    void OnMessage(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                   std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override;
    void OnTimer(std::uint16_t code, std::uint16_t timerId) override;
    void OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                        const std::uint16_t* data, std::uint16_t words) override;

    void RequestE1Config();

protected:
    std::unique_ptr<ToolClient> CreateClient(std::uint16_t id, Handle socket) override;
    void OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* data,
                             std::uint16_t words, std::uint16_t status) override;

private:
    void StopPoll();
    void Sync(std::uint16_t destination, bool withData);

    ProgConverter converter_;
    std::atomic<std::uint16_t> idBase_{kInitialIdBase};
    std::atomic<bool> direct_{false};
    std::atomic<std::uint16_t> config_[2] = {0, 0};
    std::atomic<std::uint16_t> pollTimer_;
    std::atomic<std::uint8_t> polls_{0};
    std::atomic<std::uint16_t> pollPeriodMs_{kPollPeriodMs};
};
