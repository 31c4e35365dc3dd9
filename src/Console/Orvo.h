#pragma once
// The kernel task "Sys:Pabx Kernel": builds the console's layers in a fixed order, lets them run
// until a shutdown is asked, and tears them down in the reverse order.
//
// States: 2 built (or ended), 1 running, 3 stop asked, 4 stopping. The state moves from 2 to 1
// only once, so a shutdown asked before the body starts is not lost.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "RTOS/Idle.h"
#include "RTOS/Semaforo.h"
#include "RTOS/Task.h"
#include "Util/ConsoleAppInterface.h"

class ControleDeId;
class FirmWare;
class MiddleWare;
class Startup;

class Orvo final : public Task {
public:
    static constexpr std::uint16_t kBuilt = 2;
    static constexpr std::uint16_t kRunning = 1;
    static constexpr std::uint16_t kStopAsked = 3;
    static constexpr std::uint16_t kStopping = 4;
    // The pause after each step of the teardown.
    static constexpr std::uint32_t kTeardownPauseMs = 200;
    // The pool of dynamic object ids.
    static constexpr std::uint16_t kFirstDynamicId = 10300;
    static constexpr std::uint16_t kLastDynamicId = 10600;

    Orvo(const std::string& dir, ConsoleAppInterface* console, const std::string& name,
         std::uint16_t id, std::uint16_t portRpc);
    ~Orvo() override;

    int OnQuantum() override;
    void OnStop() override;

    // Asks the kernel to stop: state 3 and one post of its wake semaphore.
    void ShutDown();
    // True only while a kernel exists and its state is 1.
    static bool IsRunning();
    static Orvo* Instance() { return POrvo.load(); }
    // The pause after each teardown step of the kernels that stop from now on; tests that start
    // and stop many consoles shorten it.
    static void SetTeardownPauseMs(std::uint32_t ms) { teardownPauseMs_.store(ms); }

    std::uint16_t State() const { return state_.load(); }
    // Waits up to timeoutMs for the end of the teardown.
    bool WaitEnded(std::uint32_t timeoutMs);
    const std::string& Directory() const { return dir_; }

private:
    void SetState(std::uint16_t state);
    void Teardown();

    static inline std::atomic<Orvo*> POrvo{nullptr};
    static inline std::atomic<std::uint32_t> teardownPauseMs_{kTeardownPauseMs};

    Semaforo ended_;
    Semaforo wake_;
    ConsoleAppInterface* console_;
    std::unique_ptr<Idle> idle_;
    std::unique_ptr<FirmWare> firmware_;
    std::unique_ptr<MiddleWare> middleware_;
    std::unique_ptr<Startup> startup_;
    std::unique_ptr<ControleDeId> idControl_;
    std::atomic<std::uint16_t> state_{kBuilt};
    std::string dir_;
    std::string name_;
};
