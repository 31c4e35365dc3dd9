/*
 * Runs the kernel task: it builds the layers, lets them run until a shutdown is asked, then tears
 * them down. The constructor publishes the kernel in POrvo and registers ShutDown with
 * KernelControl. OnQuantum builds everything, then blocks on wake_ until ShutDown posts it. It
 * then tears down and posts ended_ for WaitEnded. The destructor closes both semaphores so that a
 * blocked body returns without a teardown.
 */
#include "Console/Orvo.h"

#include <exception>

#include "Aplicativos/Loader/AppMain.h"
#include "Console/ConsoleFactories.h"
#include "Console/ManagerReports.h"
#include "Drivers/DrvMain.h"
#include "Firmware/FirmWare.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/MiddleWare.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/KernelState.h"
#include "Util/KernelControl.h"
#include "Util/SiteGlobals.h"

// These checks keep the header's id range in step with ObjectId's, failing the build if either
// changes alone.
static_assert(Orvo::kFirstDynamicId == ObjectId::APP_DYNAMIC_FIRST);
static_assert(Orvo::kLastDynamicId == ObjectId::APP_DYNAMIC_LAST);

namespace {
constexpr std::uint32_t kMaxSemaphoreCount = 65535;
}

Orvo::Orvo(const std::string& dir, ConsoleAppInterface* console, const std::string& name,
           std::uint16_t id, std::uint16_t portRpc)
    : Task("Sys:Pabx Kernel", 1, true, 2048, 512), console_(console), name_(name) {
    ended_.Create(0, kMaxSemaphoreCount);
    wake_.Create(0, kMaxSemaphoreCount);
    POrvo.store(this);
    dir_ = dir;
    // "/sites/a" becomes "/sites/a/", and an empty directory becomes "/".
    if (dir_.empty() || dir_.back() != '/') dir_.push_back('/');
    SiteGlobals::Set(id, portRpc, dir_);
    KernelControl::Register([this] { ShutDown(); }, console_);
    state_.store(kBuilt);
}

Orvo::~Orvo() {
    LogLine(LogLevel::Debug, "Finalizando o ORVO");
    // Closing the semaphores makes a body blocked on wake_ get 0 and return at once, before Stop
    // waits for the task.
    SetState(kStopping);
    ended_.Release(true);
    wake_.Release(true);
    ended_.Close();
    wake_.Close();
    LogLine(LogLevel::Debug, "Destruindo memórias");
    LogLine(LogLevel::Debug, "Finalizando debug");
    Stop();
    KernelControl::Unregister();
    Orvo* self = this;
    // POrvo is cleared only if it still points here, so a newer kernel stays published.
    POrvo.compare_exchange_strong(self, nullptr);
}

void Orvo::SetState(std::uint16_t state) {
    state_.store(state);
    KernelState::SetRunning(state == kRunning && POrvo.load() == this);
}

bool Orvo::IsRunning() {
    Orvo* k = POrvo.load();
    return k != nullptr && k->state_.load() == kRunning;
}

void Orvo::ShutDown() {
    ManagerReports::Stopping();
    SetState(kStopAsked);
    wake_.Post(1);
}

bool Orvo::WaitEnded(std::uint32_t timeoutMs) {
    // 0 means timed out or closed. On success the count is put back, so every later WaitEnded also
    // returns true.
    if (ended_.Pend(timeoutMs) == 0) return false;
    ended_.Post(1);
    return true;
}

int Orvo::OnQuantum() {
    std::uint16_t built = kBuilt;
    // The move to running happens only from built. After an early ShutDown the state stays 3, and
    // wake_ already holds its post, so the body tears down right after building.
    if (state_.compare_exchange_strong(built, kRunning)) SetState(kRunning);
    LogLine(LogLevel::Debug, "<Orvo> iniciando...");

    idle_ = std::make_unique<Idle>();
    idle_->Start();
    firmware_ = std::make_unique<FirmWare>();
    middleware_ = std::make_unique<MiddleWare>();
    startup_ = std::make_unique<Startup>(Startup::SettleMs());
    startup_->Start();
    idControl_ = std::make_unique<ControleDeId>(kFirstDynamicId, kLastDynamicId);

    // Done before the drivers and applications start, so their loaders find every factory.
    ConsoleFactories::RegisterAll();
    DrvMain::Start();
    AppMain::Start();
    // Everything exists: the sequencer may start the applications.
    startup_->Go();

    LogLine(LogLevel::Notice, "<Orvo> rodando...");
    if (wake_.Pend() == 0) return kEnd;  // the semaphore is being closed by the destructor

    LogLine(LogLevel::Notice, "<Orvo> fechando...");
    // A throwing step is only logged, so the state change and the ended_ post below still happen.
    try {
        Teardown();
    } catch (const std::exception& e) {
        TracerPrintf("<Orvo> erro ao parar: %s", e.what());
    } catch (...) {
        TracerPrintf("<Orvo> erro ao parar");
    }
    // Only a stop asked through ShutDown ends here; after the destructor the state is already 4.
    if (state_.load() == kStopAsked) {
        SetState(kStopping);
        ended_.Post(1);
        if (console_ != nullptr) console_->Close(name_.c_str());
    }
    return kEnd;
}

void Orvo::Teardown() {
    const std::uint32_t pauseMs = teardownPauseMs_.load();
    // The teardown runs in the reverse of the build order, with the pause read once for the whole
    // teardown.
    idle_.reset();
    if (AppMain::IsStarted()) {
        AppMain::Stop();
        Sleep(pauseMs);
    }
    if (DrvMain::IsStarted()) {
        DrvMain::Stop();
        Sleep(pauseMs);
    }
    if (startup_) {
        startup_.reset();
        Sleep(pauseMs);
    }
    if (idControl_ || middleware_) {
        idControl_.reset();
        if (middleware_) middleware_->Pool().CloseAll();
        Sleep(pauseMs);
    }
    if (middleware_) {
        middleware_.reset();
        Sleep(pauseMs);
    }
    if (firmware_) {
        firmware_.reset();
        Sleep(pauseMs);
    }
    LogLine(LogLevel::Notice, "<Orvo> Parado...");
}

void Orvo::OnStop() {
    LogLine(LogLevel::Notice, "<Orvo> encerrado");
    SetState(kBuilt);
}
