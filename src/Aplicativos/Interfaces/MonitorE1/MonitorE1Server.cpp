/*
 * Follows the exchange's E1 monitoring on behalf of the monitor tools. Mode messages set direct
 * mode and the id base. A running link leads to a read of the E1 configuration, and its answer
 * starts a timed poll of the exchange's status that ends in a PABX_MONITOR_SYNC. The message,
 * trap, timer and answer handlers share their state only through atomics, and pollTimer_ holds
 * either the running timer or kNoTimer.
 */
#include "Aplicativos/Interfaces/MonitorE1/MonitorE1Server.h"

#include "Aplicativos/Interfaces/MonitorE1/MonitorE1Client.h"
#include "Aplicativos/Interfaces/ToolAccount.h"
#include "MiddleWare/Timer.h"
#include "MiddleWare/Vocabulario.h"

namespace {
constexpr std::uint16_t kSyncExtra = 0xFFFF;
// The poll count stops at 255, so the 8-bit counter never wraps back below kMaxPolls.
constexpr std::uint8_t kPollCountLimit = 0xFF;
}  // namespace

const ToolFamily MonitorE1Server::kFamily = {
    "MonitorE1TcpServer",
    Porta::MONITORE1_BASE,
    2000,
    Trap::TRAP_CTI_CLIENTS,
    0,
    false,
    false,
    true,
    "MonitorE1Client",
    "MonitorE1Client::SizeVerifyAndCorrect",
    16000,
    nullptr,
    "MonitorE1",
    "MonitorE1",
};

MonitorE1Server::MonitorE1Server(std::uint16_t id, Bridge* host)
    : ToolServer(kFamily, id, host, ToolAccount::Words(0, "OrvoMonitorE1", DefaultPassword())),
      converter_(*this),
      pollTimer_(Timer::kNoTimer) {
    StartServer();
}

MonitorE1Server::~MonitorE1Server() {
    CloseServer();
    StopPoll();
}

std::unique_ptr<ToolClient> MonitorE1Server::CreateClient(std::uint16_t id, Handle socket) {
    return std::make_unique<MonitorE1Client>(kFamily, id, *this, socket);
}

void MonitorE1Server::OnMessage(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                                std::uint16_t code, const std::uint16_t* data,
                                std::uint16_t words) {
    if (code == kModeCode) {
        if (origin == ObjectId::APP_PABX_E1_MONITOR) {
            // A mode message from the exchange's own E1 monitor object only turns direct mode on;
            // the id base stays as it was.
            direct_.store(true);
            return;
        }
        direct_.store(false);
        // Without data the id base is kept. config_[0] comes from an earlier configuration answer;
        // until one arrives it is 0, and no sync is sent.
        if (words >= 1) idBase_.store(data[0]);
        if (config_[0].load() >= kDirectConfigAtLeast) Sync(ObjectId::APP_PABX_E1_MONITOR, false);
        return;
    }
    // Error answers are dropped before either the clients or the base class see them.
    if (code == IoCtrl::IOCTRL_ERROR) return;
    // Clients hear traps themselves.
    if (kind != MSG_TRAP) {
        // Each copy keeps the original origin and is addressed to that client's id.
        for (ToolClient* c : Clients())
            Objeto::Send(kind, origin, c->GetId(), code, data, words);
    }
    ToolServer::OnMessage(kind, origin, destination, code, data, words);
}

void MonitorE1Server::OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                             std::uint16_t words) {
    // Only a state trap from the bridge status object that carries a state word counts. Any state
    // but running clears direct mode and the configuration, so a later mode message sends no sync
    // until the configuration is read again.
    if (origin != ObjectId::APP_PONTE_STATUS || code != Trap::TRAP_STATE || words < 1) return;
    if (data[0] == Trap::STATE_RUNNING) {
        RequestE1Config();
        return;
    }
    direct_.store(false);
    config_[0].store(0);
    config_[1].store(0);
}

void MonitorE1Server::RequestE1Config() {
    converter_.SendDbRequest(Apl::APL_READ, kConfigApp, kConfigBlock);
}

void MonitorE1Server::OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                          const std::uint16_t* data, std::uint16_t words,
                                          std::uint16_t /*status*/) {
    // A new answer restarts the poll: the old timer is stopped before the new one is stored, so
    // only one runs.
    if (app != kConfigApp || bloco != kConfigBlock || words < 2) return;
    config_[0].store(data[0]);
    config_[1].store(data[1]);
    StopPoll();
    pollTimer_.store(StartTimer(pollPeriodMs_.load()));
}

void MonitorE1Server::OnTimer(std::uint16_t /*code*/, std::uint16_t timerId) {
    // Ticks from a stopped or replaced timer are ignored.
    if (timerId == Timer::kNoTimer || timerId != pollTimer_.load()) return;
    // The count is never reset. After 31 ticks it stands at 31; a poll started later sends no
    // request and ends, with its sync, at its first tick.
    if (polls_.load() < kMaxPolls) {
        SendIoCtrlValue(ObjectId::APP_PABX_STATUS, IoCtrl::IOCTRL_STATE, ObjectId::APP_PABX_E1);
    }
    if (polls_.load() < kPollCountLimit) ++polls_;
    if (polls_.load() >= kMaxPolls) {
        StopPoll();
        Sync(ObjectId::APP_PABX_MONITOR, true);
    }
}

void MonitorE1Server::OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                                     const std::uint16_t* data, std::uint16_t words) {
    if (origin == ObjectId::APP_PABX_STATUS && code == IoCtrl::IOCTRL_STATE) {
        // Answers to earlier polls that arrive after the first are not counted again.
        if (status != Status::STATUS_UNREACHABLE && pollTimer_.load() != Timer::kNoTimer) {
            StopPoll();
            Sync(ObjectId::APP_PABX_MONITOR, true);
        }
        return;
    }
    ToolServer::OnIoCtrlAnswer(origin, code, status, data, words);
}

void MonitorE1Server::StopPoll() {
    // The exchange reads and clears the timer in one step, so a timer is stopped at most once even
    // when handlers race.
    const std::uint16_t t = pollTimer_.exchange(Timer::kNoTimer);
    if (t != Timer::kNoTimer) StopTimer(t);
}

void MonitorE1Server::Sync(std::uint16_t destination, bool withData) {
    const std::uint16_t zero[] = {0};
    // With data the sync carries a single 0; without data it carries no words. In both cases
    // kSyncExtra is passed as the extra value.
    SendExtra(destination, OtherCode::PABX_MONITOR_SYNC, withData ? zero : nullptr,
              withData ? 1 : 0, kSyncExtra);
}
