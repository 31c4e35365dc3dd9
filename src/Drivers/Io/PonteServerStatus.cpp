/*
 * Follows the three bridge servers' TRAP_STATE traps and republishes one link state, and keeps the
 * sorted list of ids the exchange routes to the console. OnTrap updates running_ for the sender
 * and picks the first running server in kServers order as current_. It stores that in g_running
 * for any thread. Only a change of current_ logs and sends traps, and such a change may start the
 * flush timer that OnTimer keeps while LinkChangeLog counts. Register and unregister requests
 * update ids_ and go on to every server.
 */
#include "Drivers/Io/PonteServerStatus.h"

#include <algorithm>
#include <atomic>

#include "Drivers/Io/LinkChangeLog.h"
#include "MiddleWare/Timer.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"

namespace {

// The servers in the order of precedence.
constexpr std::uint16_t kServers[3] = {ObjectId::APP_PONTE_SERIAL, ObjectId::APP_PONTE_ETHHDLC,
                                       ObjectId::APP_PONTE_ETH};

// Reset on construction and destruction, so no stale server is reported once the status
// application is gone.
std::atomic<std::uint16_t> g_running{PonteServerStatus::kNoServer};

}  // namespace

PonteServerStatus::PonteServerStatus(std::uint16_t id)
    : Aplicacao(id, nullptr), flushTimer_(Timer::kNoTimer) {
    g_running.store(kNoServer);
    // Registers with a 500 ms time-out, and 0 for retry and delay.
    RegisterStartup(kStartTimeoutMs, 0, 0);
}

void PonteServerStatus::AttachTo(Bridge& host) {
    SetHost(&host);
    SetTrapListener(true);
}

PonteServerStatus::~PonteServerStatus() {
    g_running.store(kNoServer);
    if (flushTimer_ != Timer::kNoTimer) StopTimer(flushTimer_);
    LinkChangeLog::Shared().Finish();
}

std::uint16_t PonteServerStatus::GetRunningServer() {
    return g_running.load();
}

std::uint16_t PonteServerStatus::Running() const {
    // The first running entry in precedence order wins: with the Ethernet and serial servers both
    // running, the serial one is reported.
    for (std::size_t i = 0; i < 3; ++i) {
        if (running_[i]) return kServers[i];
    }
    return kNoServer;
}

void PonteServerStatus::OnStart() {
    Aplicacao::OnStart();
    // At start, each server is asked whether its client is logged in.
    for (std::uint16_t server : kServers)
        SendIoCtrl(server, IoCtrl::IOCTRL_CONNECTED, nullptr, 0);
}

void PonteServerStatus::Forward(std::uint16_t code, const std::uint16_t* data,
                                std::uint16_t words) {
    // Every server hears it, not only the running one: a client that has logged in but not yet
    // reported its link running must not miss an id registered meanwhile. A server without a
    // logged-in client ignores it.
    for (std::uint16_t server : kServers)
        SendIoCtrl(server, code, data, words);
}

void PonteServerStatus::OnIoCtrl(std::uint16_t origin, std::uint16_t code,
                                 const std::uint16_t* data, std::uint16_t words) {
    switch (code) {
        case IoCtrl::IOCTRL_CONNECTED:
            SendIoCtrlAnswer(origin, code, Running() != kNoServer ? 1 : 0);
            return;
        case IoCtrl::GET_APP_TO_REGISTER:
            DebugPrintf("GET_APP_TO_REGISTER %d itens\n", static_cast<int>(ids_.size()));
            SendIoCtrlAnswer(origin, code, Status::STATUS_OK, ids_.data(),
                             static_cast<std::uint16_t>(ids_.size()));
            return;
        case IoCtrl::IOCTRL_APP_REGISTER: {
            // A request without an id word is dropped without being forwarded.
            if (words < 1) return;
            auto it = std::lower_bound(ids_.begin(), ids_.end(), data[0]);
            // Duplicates are not stored twice, and the list stops growing at kMaxIds. The request
            // is still forwarded either way.
            if ((it == ids_.end() || *it != data[0]) && ids_.size() < kMaxIds)
                ids_.insert(it, data[0]);
            Forward(code, data, words);
            return;
        }
        case IoCtrl::IOCTRL_APP_UNREGISTER: {
            if (words < 1) return;
            auto it = std::lower_bound(ids_.begin(), ids_.end(), data[0]);
            if (it != ids_.end() && *it == data[0]) ids_.erase(it);
            Forward(code, data, words);
            return;
        }
        default:
            return;
    }
}

void PonteServerStatus::OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                               std::uint16_t words) {
    // Only TRAP_STATE traps with a word count here; after the lookup, traps from any other origin
    // are ignored.
    if (code != Trap::TRAP_STATE || words < 1) return;
    std::size_t i = 0;
    while (i < 3 && kServers[i] != origin)
        ++i;
    if (i == 3) return;
    // Any state except running, including refused or gone, counts as not running.
    running_[i] = data[0] == Trap::STATE_RUNNING;
    const std::uint16_t now = Running();
    // Traps that leave the winner unchanged publish nothing.
    if (now == current_) return;
    current_ = now;
    g_running.store(now);
    LinkChangeLog& log = LinkChangeLog::Shared();
    if (now == kNoServer) {
        log.Stopped();
        SendTrapValue(Trap::TRAP_STATE, Trap::STATE_STOPPED);
        SendTrapValue(Trap::TRAP_CONNECT, Trap::TRAP_OFFLINE);
    } else {
        log.Running();
        SendTrapValue(Trap::TRAP_STATE, Trap::STATE_RUNNING);
        SendTrapValue(Trap::TRAP_CONNECT, Trap::TRAP_ONLINE);
    }
    // While the changes are counted, their count is written at each window's end.
    if (log.Counting() && flushTimer_ == Timer::kNoTimer) {
        // The timer looks kFlushLooks times per window but never more often than every
        // kLeastFlushMs. A 60 s window gives 6000 ms, and a 0.5 s window gives 50 ms, which is
        // raised to 100.
        const auto period = static_cast<std::uint32_t>(log.WindowSeconds() * 1000.0 / kFlushLooks);
        flushTimer_ = StartTimer(std::max(period, kLeastFlushMs));
    }
}

void PonteServerStatus::OnTimer(std::uint16_t /*code*/, std::uint16_t timerId) {
    // Each tick writes the count. Once counting has ended, the timer is stopped and cleared, so
    // the next change can start a new one.
    if (timerId != flushTimer_ || flushTimer_ == Timer::kNoTimer) return;
    LinkChangeLog& log = LinkChangeLog::Shared();
    log.Flush();
    if (log.Counting()) return;
    StopTimer(flushTimer_);
    flushTimer_ = Timer::kNoTimer;
}
