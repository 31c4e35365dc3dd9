// The CSTA server under loopback load, with stand-ins for the exchange's CTI (135) and status
// (101) applications in the same middleware:
//
// - BM_EventToMonitors/N: the exchange reports one Delivered event of a monitored device; each
//   of N associated clients, every one with a monitor of that device, reads its EventReport.
//   The path: the message pool, the CSTA router, the fan-out to every client's agent, the
//   builder, the BER encoder, the framing and TCP. Items are event reports.
// - BM_MakeCallRoundTrip: one client invokes MakeCall and waits for its result; the exchange
//   answers FRM_CTI_RSP and then reports the new call: service initiated, and the private event
//   that completes the make call. Items are calls.
//
// The stand-in numbers all its calls from one count and clears none of them. (It once gave the
// monitors' calls ids 2, 3, ... and the make calls' ids from 0x1001: after some 4,100 reports
// to monitors a make call's call had the id of a call still going on at another device, one
// the server had seen before the make call was accepted, and that make call was never answered.
// An exchange does not reuse the id of a call in progress; one that reuses it after a clear the
// server missed starts the new call with service initiated, which the server takes as a new
// call.)
// - BM_EventBehindRemovals/N: N associated clients are removed at once, as the idle sweep or a
//   lost link removes them (here by IOCTRL_DISCONNECT for each, the same removal on the CSTA
//   router), and the exchange reports an event right behind them: the time (manual) from the
//   removals to the monitoring client's EventReport, so how long the removals hold up event
//   delivery.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiPayload.h"
#include "Aplicativos/Interfaces/Csta/CstaApdus.h"
#include "Aplicativos/Interfaces/Csta/CstaServer.h"
#include "Aplicativos/Interfaces/Csta/CstaTcpPeer.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Objeto.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Timer.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/KernelState.h"
#include "Util/SiteGlobals.h"

namespace {

using csta_test::TcpPeer;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kCaller = 201;
constexpr std::uint16_t kCalled = 202;
constexpr std::uint32_t kReadMs = 5000;
constexpr auto kReadyWait = std::chrono::seconds(30);

std::vector<std::uint16_t> DeviceList() {
    CtiPayload p;
    for (std::uint16_t n : {kCaller, kCalled})
        p.U16(n).U16(4).U16(1).Field(std::to_string(n), 26);
    return p.Words();
}

// The exchange's status (101) and CTI (135) applications, as much as the server needs.
class Exchange : public Objeto {
public:
    Exchange(std::uint16_t id, Bridge* host) : Objeto(id, host) {}
    ~Exchange() override { SetHost(nullptr); }

    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* /*data*/,
                  std::uint16_t words) override {
        if (GetId() == ObjectId::APP_PABX_STATUS && code == IoCtrl::IOCTRL_STATE && words >= 1)
            SendIoCtrlAnswer(origin, code, 3);
    }
    void OnReadMemoria(std::uint16_t origin, std::uint16_t bloco) override {
        const std::uint16_t answer[] = {Status::STATUS_OK, GetId(), bloco, 1, 1, 0};
        Mensagens::Send(nullptr, ObjectId::APP_STORE, origin, MSG_APLICACAO,
                        Status::AnswerOf(Apl::APL_READ), answer, 6);
    }
    void OnCtiMessage(std::uint32_t value, std::uint16_t origin, std::uint16_t code,
                      const std::uint16_t* /*data*/, std::uint16_t /*words*/) override {
        if (code == CtiCode::FRM_CTI_DEVICES_EXISTENTES) {
            const auto devices = DeviceList();
            SendCtiMessage(origin, CtiCode::FRM_CTI_DEVICES_EXISTENTES_RSP, devices.data(),
                           static_cast<std::uint16_t>(devices.size()), value);
        } else if (code == CtiCode::FRM_CTI_MAKE_CALL) {
            // Accepted, its events on the caller; then the private event that completes it.
            CtiPayload rsp;
            rsp.U32(0).U32(0).U16(kCaller);
            const auto r = rsp.Words();
            SendCtiMessage(origin, CtiCode::FRM_CTI_RSP, r.data(),
                           static_cast<std::uint16_t>(r.size()), value);
            const std::uint32_t call = NewCall();
            Event(call, kCaller, CtiEvento::CTI_EVT_SERVICE_INITIATED,
                  CtiPayload().U16(0).Text(""));
            Event(call, kCaller, CtiEvento::CTI_EVT_PRIVATE_0,
                  CtiPayload().U16(0).Text("").Text("ORVO"));
        }
    }

    // The id of a new call. One count for every call the stand-in reports, as an exchange
    // never gives a call's id to another while that call goes on (the calls here are never
    // cleared).
    std::uint32_t NewCall() { return ++call_; }

    void Event(std::uint32_t callId, std::uint16_t device, std::uint16_t type,
               const CtiPayload& data) {
        CtiPayload record;
        record.U32(callId).U16(device).U16(type).U16(static_cast<std::uint16_t>(data.Size()));
        record.bytes.insert(record.bytes.end(), data.bytes.begin(), data.bytes.end());
        const auto w = record.Words();
        SendCtiMessage(ObjectId::APP_CSTA_SERVER, CtiCode::FRM_CTI_EVENT, w.data(),
                       static_cast<std::uint16_t>(w.size()), 0);
    }

private:
    std::atomic<std::uint32_t> call_{0x1000};
};

// The message pool, open and with the kernel marked running before any host is made.
class OpenPool {
public:
    OpenPool() {
        pool_.Open();
        KernelState::SetRunning(true);
    }
    ~OpenPool() { KernelState::SetRunning(false); }

private:
    Mensagens pool_;
};

class ServerWorld {
public:
    ServerWorld() : ids_(ObjectId::APP_DYNAMIC_FIRST, ObjectId::APP_DYNAMIC_LAST) {
        dir_ = std::filesystem::temp_directory_path() / "orvo-csta-bench";
        std::filesystem::create_directories(dir_);
        port_ = csta_test::FreePort(Porta::CSTA_BASE + 1);
        SiteGlobals::Set(static_cast<std::uint16_t>(port_ - Porta::CSTA_BASE), 0,
                         dir_.string() + "/");
        timer_.Start();
        cti_.Start();
        pabx_.Start();
        exchange_ = std::make_unique<Exchange>(ObjectId::APP_PABX_CTI, &pabx_);
        status_ = std::make_unique<Exchange>(ObjectId::APP_PABX_STATUS, &pabx_);
        server_ = std::make_unique<CstaServer>(ObjectId::APP_CSTA_SERVER, &cti_);
        const std::uint16_t now[] = {Apl::START_NOW};
        Mensagens::Send(nullptr, ObjectId::APP_STARTUP, ObjectId::APP_CSTA_SERVER, MSG_APLICACAO,
                        Apl::APL_START, now, 1);
        const std::uint16_t online = Trap::TRAP_ONLINE;
        Mensagens::Send(nullptr, ObjectId::APP_PONTE_STATUS, 0, MSG_TRAP, Trap::TRAP_CONNECT,
                        &online, 1);
        const auto end = std::chrono::steady_clock::now() + kReadyWait;
        while (!(server_->ListenPort() == port_ && server_->IsCtiEnabled() &&
                 server_->Devices().Count() == 2) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ready_ = server_->IsCtiEnabled() && server_->Devices().Count() == 2;
    }
    ~ServerWorld() {
        server_->SetHost(nullptr);
        server_.reset();
        status_.reset();
        exchange_.reset();
        cti_.Stop();
        pabx_.Stop();
        timer_.Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    bool Ready() const { return ready_; }
    Exchange& Pabx() { return *exchange_; }

    // An associated client; with a monitor of `monitored` unless it is 0. Null on failure.
    std::unique_ptr<TcpPeer> Client(std::uint16_t monitored) {
        auto peer = std::make_unique<TcpPeer>();
        if (!peer->Connect(port_)) return nullptr;
        peer->SendFrame(apdu::Aarq("bench", "6092"));
        if (peer->ReadFrame(kReadMs) != apdu::kAareAccepted) return nullptr;
        if (monitored != 0) {
            peer->SendFrame(apdu::Invoke(
                1, 71, apdu::Seq({apdu::Digits(std::to_string(monitored)), apdu::Enumerated(1)})));
            auto started = peer->ReadFrame(kReadMs);
            if (!started || apdu::Read(*started).kind != apdu::Answer::kResult) return nullptr;
        }
        return peer;
    }
    // Waits until the server has let every client go.
    void WaitNoClients() { WaitClients(0); }
    // Waits until the server holds that many clients; false after the wait.
    bool WaitClients(std::uint32_t n) {
        const auto end = std::chrono::steady_clock::now() + kReadyWait;
        while (server_->Clients() != n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return server_->Clients() == n;
    }
    CstaServer& Server() { return *server_; }

private:
    OpenPool pool_;
    ControleDeId ids_;
    Timer timer_;
    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    Router cti_{"RTR:Cti"};
    Router pabx_{"PABX"};
    std::unique_ptr<Exchange> exchange_;
    std::unique_ptr<Exchange> status_;
    std::unique_ptr<CstaServer> server_;
    bool ready_ = false;
};

ServerWorld& World() {
    static ServerWorld world;
    return world;
}

CtiPayload Delivered() {
    CtiPayload p;
    p.U32(22).U32(2).U16(kCaller).U16(kCalled);
    for (const char* t : {"201", "202", "201", "", "201", "202", "", ""})
        p.Text(t);
    return p;
}

void BM_EventToMonitors(benchmark::State& state) {
    ServerWorld& world = World();
    if (!world.Ready()) {
        state.SkipWithError("the CSTA server did not come up");
        return;
    }
    std::vector<std::unique_ptr<TcpPeer>> clients;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        clients.push_back(world.Client(kCalled));
        if (!clients.back()) {
            state.SkipWithError("a client could not associate and monitor");
            return;
        }
    }
    const CtiPayload delivered = Delivered();
    std::int64_t lost = 0;
    std::size_t octets = 0;
    for (auto _ : state) {
        world.Pabx().Event(world.Pabx().NewCall(), kCalled, CtiEvento::CTI_EVT_DELIVERED,
                           delivered);
        for (auto& c : clients) {
            auto report = c->ReadFrame(kReadMs);
            if (!report) {
                ++lost;
                continue;
            }
            octets = report->size();
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["octets"] = static_cast<double>(octets);
    clients.clear();
    world.WaitNoClients();
}
BENCHMARK(BM_EventToMonitors)->Arg(1)->Arg(8)->Arg(32)->UseRealTime();

void BM_MakeCallRoundTrip(benchmark::State& state) {
    ServerWorld& world = World();
    if (!world.Ready()) {
        state.SkipWithError("the CSTA server did not come up");
        return;
    }
    auto client = world.Client(0);
    if (!client) {
        state.SkipWithError("the client could not associate");
        return;
    }
    const Bytes argument =
        apdu::Seq({apdu::Digits(std::to_string(kCaller)), apdu::Called(std::to_string(kCalled))});
    std::int32_t invokeId = 0;
    std::int64_t failed = 0;
    for (auto _ : state) {
        client->SendFrame(apdu::Invoke(++invokeId, 10, argument));
        auto answer = client->ReadFrame(kReadMs);
        if (!answer || apdu::Read(*answer).kind != apdu::Answer::kResult) ++failed;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
    client.reset();
    world.WaitNoClients();
}
BENCHMARK(BM_MakeCallRoundTrip)->UseRealTime();

}  // namespace

void BM_EventBehindRemovals(benchmark::State& state) {
    ServerWorld& world = World();
    if (!world.Ready()) {
        state.SkipWithError("the CSTA server did not come up");
        return;
    }
    auto monitor = world.Client(kCalled);
    if (!monitor || !world.WaitClients(1)) {
        state.SkipWithError("the monitoring client could not associate");
        return;
    }
    const std::uint16_t monitorId = world.Server().ClientIds().at(0);
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const CtiPayload delivered = Delivered();
    std::int64_t lost = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TcpPeer>> idle;
        for (std::uint32_t i = 0; i < count; ++i)
            idle.push_back(world.Client(0));
        if (!world.WaitClients(count + 1)) {
            state.SkipWithError("the clients were not all accepted");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        for (const std::uint16_t id : world.Server().ClientIds()) {
            if (id != monitorId)
                Mensagens::Send(nullptr, 10998, ObjectId::APP_CSTA_SERVER, MSG_IOCTRL,
                                IoCtrl::IOCTRL_DISCONNECT, &id, 1);
        }
        world.Pabx().Event(world.Pabx().NewCall(), kCalled, CtiEvento::CTI_EVT_DELIVERED,
                           delivered);
        const bool read = monitor->ReadFrame(kReadMs).has_value();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        lost += read ? 0 : 1;
        idle.clear();
        world.WaitClients(1);
    }
    state.counters["lost"] = static_cast<double>(lost);
    monitor.reset();
    world.WaitNoClients();
}
BENCHMARK(BM_EventBehindRemovals)->Arg(75)->Arg(295)->UseManualTime()->Iterations(20);
