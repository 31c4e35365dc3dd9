#pragma once
// A middleware world for the agent and its services: the CSTA router with a test agent on it, a
// scripted stand-in for the exchange's CTI application (object 135) on a router of its own, a
// stand-in for the server's event fan-out (object 10102), and a timer service that the test
// moves by hand.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiEvent.h"
#include "Aplicativos/Cti/CtiPabxDevicesList.h"
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/CstaApdus.h"
#include "MiddleWare/MiddleWareWorld.h"
#include "MiddleWare/Objeto.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Timer.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/Clock.h"

namespace csta_test {

using apdu::Bytes;
using namespace std::chrono_literals;

// Items handed from host threads to the test thread.
template <typename T>
class Queue {
public:
    void Push(T item) {
        {
            std::lock_guard<std::mutex> g(m_);
            items_.push_back(std::move(item));
        }
        cv_.notify_all();
    }
    std::optional<T> Pop(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> l(m_);
        if (!cv_.wait_for(l, timeout, [this] { return !items_.empty(); })) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    std::size_t Size() {
        std::lock_guard<std::mutex> g(m_);
        return items_.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_);
        items_.clear();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<T> items_;
};

class TestAgent : public CstaAgente {
public:
    TestAgent(std::uint16_t id, Bridge* router, Queue<Bytes>& apdus)
        : CstaAgente(id, router), apdus_(apdus) {}
    ~TestAgent() override { SetHost(nullptr); }

    bool SendApdu(const std::uint8_t* data, std::uint32_t length) override {
        apdus_.Push(Bytes(data, data + length));
        return true;
    }
    void OnAssociationEnd() override { ++ends; }
    int CheckLogin(std::uint16_t type, const std::string& user) override {
        if (loginAnswer != kLoginAccept || !markLogin) return loginAnswer;
        return CstaAgente::CheckLogin(type, user);
    }

    std::atomic<int> ends{0};
    int loginAnswer = kLoginAccept;
    bool markLogin = true;

private:
    Queue<Bytes>& apdus_;
};

// One MSG_CTI or IOCTRL message that reached the exchange's CTI application.
struct CtiRequestSeen {
    std::uint16_t kind = 0;
    std::uint16_t origin = 0;
    std::uint16_t code = 0;
    std::uint32_t context = 0;
    std::vector<std::uint16_t> words;
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> b;
        for (std::uint16_t w : words) {
            b.push_back(static_cast<std::uint8_t>(w & 0xFF));
            b.push_back(static_cast<std::uint8_t>(w >> 8));
        }
        return b;
    }
};

// The exchange's CTI application: records every request; a script may answer at once.
class FakeCti : public Objeto {
public:
    using Script = std::function<void(FakeCti&, const CtiRequestSeen&)>;

    explicit FakeCti(Bridge* host) : Objeto(ObjectId::APP_PABX_CTI, host) {}
    ~FakeCti() override { SetHost(nullptr); }

    void OnCtiMessage(std::uint32_t value, std::uint16_t origin, std::uint16_t code,
                      const std::uint16_t* data, std::uint16_t words) override {
        Seen(CtiRequestSeen{MSG_CTI, origin, code, value, {data, data + words}});
    }
    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override {
        Seen(CtiRequestSeen{MSG_IOCTRL, origin, code, 0,
                            data == nullptr ? std::vector<std::uint16_t>{}
                                            : std::vector<std::uint16_t>{data, data + words}});
    }
    // IOCTRL_MONITOR_DEVICE (0xAA01) has bit 15 set, so the middleware hands it over as an
    // answer: the status is its first word.
    void OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                        const std::uint16_t* data, std::uint16_t words) override {
        std::vector<std::uint16_t> w{status};
        if (data != nullptr) w.insert(w.end(), data, data + words);
        Seen(CtiRequestSeen{MSG_IOCTRL, origin, static_cast<std::uint16_t>(code | 0x8000), 0, w});
    }
    void OnExtra(std::uint16_t extra, std::uint16_t origin, std::uint16_t code,
                 const std::uint16_t* data, std::uint16_t words) override {
        std::vector<std::uint16_t> w(data, data + words);
        w.push_back(extra);
        Seen(CtiRequestSeen{MSG_EXTRA, origin, code, 0, w});
    }

    // An answer or event of the exchange (the payload's bytes, padded to words).
    void Reply(std::uint16_t destination, std::uint16_t code, const std::vector<std::uint8_t>& b,
               std::uint32_t context) {
        std::vector<std::uint16_t> w((b.size() + 1) / 2, 0);
        for (std::size_t i = 0; i < b.size(); ++i)
            w[i / 2] = static_cast<std::uint16_t>(w[i / 2] | (b[i] << (8 * (i % 2))));
        SendCtiMessage(destination, code, w.data(), static_cast<std::uint16_t>(w.size()), context);
    }

    void SetScript(Script s) {
        std::lock_guard<std::mutex> g(m_);
        script_ = std::move(s);
    }

    Queue<CtiRequestSeen> requests;

private:
    void Seen(CtiRequestSeen r) {
        Script s;
        {
            std::lock_guard<std::mutex> g(m_);
            s = script_;
        }
        if (s) s(*this, r);
        requests.Push(std::move(r));
    }
    std::mutex m_;
    Script script_;
};

// The device notices of the exchange's devices (ids below 10000) arrive here.
class FakeDevice : public Objeto {
public:
    FakeDevice(std::uint16_t id, Bridge* host, Queue<CtiRequestSeen>& seen)
        : Objeto(id, host), seen_(seen) {}
    ~FakeDevice() override { SetHost(nullptr); }
    void OnExtra(std::uint16_t extra, std::uint16_t origin, std::uint16_t code,
                 const std::uint16_t* data, std::uint16_t words) override {
        std::vector<std::uint16_t> w(data, data + words);
        w.push_back(extra);
        seen_.Push(CtiRequestSeen{MSG_EXTRA, origin, code, 0, w});
    }

private:
    Queue<CtiRequestSeen>& seen_;
};

// Hands every FRM_CTI_EVENT to the agents, on the CSTA router's thread, as the server does.
class FanOut : public Objeto {
public:
    explicit FanOut(Bridge* host) : Objeto(ObjectId::APP_CSTA_SERVER, host) {}
    ~FanOut() override { SetHost(nullptr); }
    void OnCtiMessage(std::uint32_t /*value*/, std::uint16_t /*origin*/, std::uint16_t code,
                      const std::uint16_t* data, std::uint16_t words) override {
        ++messages;
        if (code != CtiCode::FRM_CTI_EVENT) return;
        CtiEvent e;
        if (!CtiEvent::Read(data, words, e)) return;
        std::lock_guard<std::mutex> g(m_);
        for (CstaAgente* a : agents_)
            a->OnEvent(e.callId, e.device, e.eventType, e.data.data(),
                       static_cast<std::uint16_t>(e.data.size()));
        ++events;
    }
    void Add(CstaAgente* a) {
        std::lock_guard<std::mutex> g(m_);
        agents_.push_back(a);
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_);
        agents_.clear();
    }
    std::atomic<int> events{0};
    // Every MSG_CTI taken, events or not.
    std::atomic<int> messages{0};

private:
    std::mutex m_;
    std::vector<CstaAgente*> agents_;
};

// The world: construct in a test (or fixture), then Associate and Invoke.
class World {
public:
    static constexpr std::uint16_t kAgentId = 10300;

    World() {
        cti.Start();
        pabx.Start();
        fake = std::make_unique<FakeCti>(&pabx);
        fan = std::make_unique<FanOut>(&cti);
        agent = std::make_unique<TestAgent>(kAgentId, &cti, apdus);
        agent->SetDevices(&devices);
        fan->Add(agent.get());
    }
    ~World() {
        fan->Clear();
        agent.reset();
        fan.reset();
        fake.reset();
    }

    // The exchange's device list: (number, name) pairs.
    void LoadDevices(std::initializer_list<std::pair<std::uint16_t, std::string>> list) {
        std::vector<std::uint16_t> words;
        for (const auto& d : list) {
            std::vector<std::uint16_t> entry(16, 0);
            entry[0] = d.first;
            for (std::size_t i = 0; i < d.second.size() && i < 26; ++i)
                entry[3 + i / 2] = static_cast<std::uint16_t>(
                    entry[3 + i / 2] | (static_cast<std::uint8_t>(d.second[i]) << (8 * (i % 2))));
            words.insert(words.end(), entry.begin(), entry.end());
        }
        devices.Load(words.data(), static_cast<std::uint32_t>(words.size()));
    }

    void Send(const Bytes& b) { agent->OnApdu(b.data(), static_cast<std::uint32_t>(b.size())); }
    std::optional<Bytes> Next(std::chrono::milliseconds timeout = 10s) {
        return apdus.Pop(timeout);
    }
    apdu::Answer NextAnswer(std::chrono::milliseconds timeout = 10s) {
        auto b = Next(timeout);
        return b ? apdu::Read(*b) : apdu::Answer{};
    }
    void Associate() {
        Send(apdu::Aarq("a", "6092"));
        auto b = Next();
        ASSERT_TRUE(b.has_value());
        ASSERT_EQ(*b, apdu::kAareAccepted);
    }
    apdu::Answer Call(std::int32_t invokeId, std::int32_t opcode, const Bytes& argument) {
        Send(apdu::Invoke(invokeId, opcode, argument));
        return NextAnswer();
    }
    // The next MSG_CTI request of `code` (earlier other messages are dropped).
    std::optional<CtiRequestSeen> Request(std::uint16_t code, std::uint16_t kind = MSG_CTI) {
        for (int i = 0; i < 50; ++i) {
            auto r = fake->requests.Pop();
            if (!r) return std::nullopt;
            if (r->kind == kind && r->code == code) return r;
        }
        return std::nullopt;
    }
    // The exchange answers the agent.
    void Answer(std::uint16_t code, const std::vector<std::uint8_t>& bytes, std::uint32_t context) {
        fake->Reply(kAgentId, code, bytes, context);
    }
    // FRM_CTI_RSP {status, value, device}.
    void Rsp(std::uint32_t context, std::uint32_t status, std::uint8_t value = 0,
             std::uint16_t device = 0) {
        std::vector<std::uint8_t> b(10, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<std::uint8_t>(status >> (8 * i));
        b[4] = value;
        b[8] = static_cast<std::uint8_t>(device & 0xFF);
        b[9] = static_cast<std::uint8_t>(device >> 8);
        Answer(CtiCode::FRM_CTI_RSP, b, context);
    }
    // An exchange event, handed to the agent by the fan-out; waits until it has been handed.
    void Event(std::uint32_t callId, std::uint16_t device, std::uint16_t type,
               const std::vector<std::uint8_t>& data = {}) {
        std::vector<std::uint8_t> b;
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(callId >> (8 * i)));
        b.push_back(static_cast<std::uint8_t>(device & 0xFF));
        b.push_back(static_cast<std::uint8_t>(device >> 8));
        b.push_back(static_cast<std::uint8_t>(type & 0xFF));
        b.push_back(static_cast<std::uint8_t>(type >> 8));
        b.push_back(static_cast<std::uint8_t>(data.size() & 0xFF));
        b.push_back(static_cast<std::uint8_t>(data.size() >> 8));
        b.insert(b.end(), data.begin(), data.end());
        const int before = fan->events.load();
        fake->Reply(ObjectId::APP_CSTA_SERVER, CtiCode::FRM_CTI_EVENT, b, 0);
        for (int i = 0; i < 1000 && fan->events.load() == before; ++i)
            std::this_thread::sleep_for(1ms);
    }
    // Returns once the CSTA router has taken every message sent to it from this thread before
    // (it takes them in order): a message for the fan-out, which only counts it, has been taken.
    bool Settle(std::chrono::milliseconds timeout = 10s) {
        const int before = fan->messages.load();
        const std::vector<std::uint16_t> nothing(7, 0);
        Mensagens::Send(nullptr, ObjectId::APP_PABX_CTI, ObjectId::APP_CSTA_SERVER, MSG_CTI,
                        CtiCode::FRM_CTI_RSP, nothing.data(), 7);
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (fan->messages.load() == before) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Moves the timer service on by `ms` from now: every timer due by then expires.
    void Elapse(std::uint32_t ms) { timer.RunTick(Clock::Tick() + ms); }
    // Waits until the agent has no pending operation left.
    bool WaitIdle(std::chrono::milliseconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (agent->OperationCount() != 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    MiddleWareWorld world;
    Timer timer;
    Router cti{"RTR:Cti"};
    Router pabx{"PABX"};
    Queue<Bytes> apdus;
    CtiPabxDevicesList devices;
    std::unique_ptr<FakeCti> fake;
    std::unique_ptr<FanOut> fan;
    std::unique_ptr<TestAgent> agent;
};

}  // namespace csta_test
