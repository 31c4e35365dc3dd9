#pragma once
// What the tool server tests share: a running middleware (pool, timers, dynamic ids), a router
// for the servers, scripted fakes of the exchange's applications on a router of their own, an
// observer of every trap, and a tool peer that speaks the tool frames over loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/ToolAccount.h"
#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"
#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/MiddleWareWorld.h"
#include "MiddleWare/Objeto.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Timer.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Socket.h"
#include "Util/SiteGlobals.h"
#include "support/TempDir.h"

namespace toolworld {

using Words = std::vector<std::uint16_t>;
using namespace std::chrono_literals;
constexpr auto kWait = std::chrono::seconds(10);

struct Msg {
    std::uint16_t kind = 0;
    std::uint16_t origin = 0;
    std::uint16_t destination = 0;
    std::uint16_t code = 0;
    Words data;
};

// Messages seen by the fakes, for the test's thread.
class MessageLog {
public:
    void Add(Msg m) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            seen_.push_back(std::move(m));
        }
        cv_.notify_all();
    }
    // The first message (after those already taken by earlier waits) that matches.
    bool WaitFor(const std::function<bool(const Msg&)>& match, Msg* out = nullptr,
                 std::chrono::milliseconds timeout = kWait) {
        std::unique_lock<std::mutex> lock(mutex_);
        bool found = cv_.wait_for(lock, timeout, [&] {
            for (std::size_t i = 0; i < seen_.size(); ++i) {
                if (match(seen_[i])) {
                    if (out != nullptr) *out = seen_[i];
                    seen_.erase(seen_.begin() + static_cast<long>(i));
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::size_t Count(const std::function<bool(const Msg&)>& match) {
        std::lock_guard<std::mutex> guard(mutex_);
        std::size_t n = 0;
        for (const Msg& m : seen_)
            n += match(m) ? 1 : 0;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        seen_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Msg> seen_;
};

inline std::function<bool(const Msg&)> Is(std::uint16_t kind, std::uint16_t destination,
                                          std::uint16_t code) {
    return [=](const Msg& m) {
        return m.kind == kind && m.destination == destination && m.code == code;
    };
}

inline std::function<bool(const Msg&)> TrapOf(std::uint16_t origin, std::uint16_t code) {
    return [=](const Msg& m) { return m.kind == MSG_TRAP && m.origin == origin && m.code == code; };
}

// One fake application of the exchange (or of the console): records every message it gets and
// runs its script.
class FakeApp : public Objeto {
public:
    using Script = std::function<void(FakeApp&, const Msg&)>;
    FakeApp(std::uint16_t id, Bridge* host, MessageLog& log, Script script = {})
        : Objeto(id, host), log_(log), script_(std::move(script)) {}
    ~FakeApp() override { SetHost(nullptr); }
    void OnMessage(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                   std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override {
        Msg m{kind, origin, destination, code, Words(data, data + words)};
        log_.Add(m);
        if (script_) script_(*this, m);
    }

private:
    MessageLog& log_;
    Script script_;
};

// A tool over loopback. `receiveBytes` bounds the kernel's receive buffer (0: the system's), as a
// tool that stops reading fills it.
class ToolPeer {
public:
    // From `source` (a loopback address) when given.
    explicit ToolPeer(std::uint16_t port, std::uint32_t receiveBytes = 0,
                      const char* source = nullptr) {
        s_ = platform::Socket::CreateTcp();
        if (receiveBytes != 0) platform::Socket::SetReceiveBuffer(s_, receiveBytes);
        if (source != nullptr) platform::Socket::Bind(s_, source, 0);
        connected_ = platform::Socket::Connect(s_, platform::Socket::kLoopback, port) ==
                     platform::Socket::ConnectResult::kConnected;
        platform::Socket::SetReceiveTimeout(s_, 200);
    }
    ~ToolPeer() { platform::Socket::Close(s_); }
    ToolPeer(const ToolPeer&) = delete;
    ToolPeer& operator=(const ToolPeer&) = delete;

    bool Connected() const { return connected_; }
    bool SendBytes(const std::vector<std::uint8_t>& bytes) {
        return platform::Socket::Send(s_, bytes.data(), bytes.size()) ==
               static_cast<long>(bytes.size());
    }
    static std::vector<std::uint8_t> Frame(const Words& words) {
        std::vector<std::uint8_t> b = {0x55, static_cast<std::uint8_t>((2 * words.size()) & 0xFF),
                                       static_cast<std::uint8_t>((2 * words.size()) >> 8)};
        for (std::uint16_t w : words) {
            b.push_back(static_cast<std::uint8_t>(w & 0xFF));
            b.push_back(static_cast<std::uint8_t>(w >> 8));
        }
        return b;
    }
    bool Send(const Words& words) { return SendBytes(Frame(words)); }
    // The login frame {kind, 3, 0, n, text...} (one character per word).
    static Words LoginFrame(const std::string& text, std::uint16_t kind = MSG_IOCTRL,
                            std::uint16_t code = 3) {
        Words w = {kind, code, 0, static_cast<std::uint16_t>(text.size())};
        for (char c : text)
            w.push_back(static_cast<std::uint8_t>(c));
        return w;
    }
    // The next frame, or false after the time-out or when the server closed the connection.
    bool Read(Words& out, std::chrono::milliseconds timeout = kWait) {
        std::vector<std::uint8_t> header;
        if (!ReadBytes(3, header, timeout)) return false;
        if (header[0] != 0x55) return false;
        const std::size_t n = header[1] | (header[2] << 8);
        std::vector<std::uint8_t> payload;
        if (!ReadBytes(n, payload, timeout)) return false;
        out.assign((n + 1) / 2, 0);
        for (std::size_t i = 0; i < n; ++i)
            out[i / 2] = static_cast<std::uint16_t>(out[i / 2] | (payload[i] << (8 * (i % 2))));
        return true;
    }
    // The next frame whose kind and code are these (others are skipped).
    bool ReadUntil(std::uint16_t kind, std::uint16_t code, Words& out,
                   std::chrono::milliseconds timeout = kWait) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (!Read(out, std::chrono::duration_cast<std::chrono::milliseconds>(
                               end - std::chrono::steady_clock::now())))
                return false;
            if (out.size() >= 2 && out[0] == kind && out[1] == code) return true;
        }
        return false;
    }
    // True when the server closes the connection within the time-out.
    bool WaitClosed(std::chrono::milliseconds timeout = kWait) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::uint8_t b[256];
        while (std::chrono::steady_clock::now() < end) {
            const long r = platform::Socket::Recv(s_, b, sizeof b);
            if (r == 0 || r == platform::Socket::kFailed) return true;
        }
        return false;
    }
    // Nothing arrives within the time.
    bool Quiet(std::chrono::milliseconds time = 400ms) {
        Words w;
        return !Read(w, time);
    }
    platform::Socket::Handle Handle() const { return s_; }

private:
    bool ReadBytes(std::size_t n, std::vector<std::uint8_t>& out,
                   std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        out.clear();
        while (out.size() < n) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::uint8_t b[4096];
            const std::size_t want = std::min(n - out.size(), sizeof b);
            const long r = platform::Socket::Recv(s_, b, want);
            if (r == 0 || r == platform::Socket::kFailed) return false;
            if (r > 0) out.insert(out.end(), b, b + r);
        }
        return true;
    }

    platform::Socket::Handle s_ = platform::Socket::kInvalid;
    bool connected_ = false;
};

struct Account {
    std::uint16_t flag;
    std::string user;
    std::string password;
};

// The words of an account list.
inline Words AccountWords(const std::vector<Account>& accounts) {
    Words w;
    for (const Account& a : accounts) {
        const Words r = ToolAccount::Words(a.flag, a.user, a.password);
        w.insert(w.end(), r.begin(), r.end());
    }
    return w;
}

// The middleware, the fakes and the helpers.
class ToolWorld {
public:
    static constexpr std::uint16_t kObserver = 10999;

    ToolWorld() {
        SiteGlobals::Set(1, 0, parts_->dir.Dir());
        // Tests try many logins in a row from one address: no hold unless a test sets one.
        ToolServer::SetLoginHoldOff(0, 0);
        ToolServer::SetLoginClock(nullptr);
        parts_->timer.Start();
        parts_->servers.Start();
        parts_->pabx.Start();
        status_ = std::make_unique<FakeApp>(
            ObjectId::APP_PONTE_STATUS, &parts_->pabx, log, [this](FakeApp& self, const Msg& m) {
                if (m.kind == MSG_IOCTRL && m.code == IoCtrl::IOCTRL_CONNECTED)
                    self.SendIoCtrlAnswer(m.origin, m.code, linkUp.load() ? 1 : 0);
            });
        observer_ = std::make_unique<FakeApp>(kObserver, &parts_->pabx, traps);
        observer_->SetTrapListener(true);
    }
    ~ToolWorld() {
        fakes_.clear();
        observer_.reset();
        status_.reset();
        parts_->pabx.Stop();
        parts_->servers.Stop();
        parts_->timer.Stop();
        ToolServer::SetLoginHoldOff(ToolServer::kLoginFirstHoldSeconds,
                                    ToolServer::kLoginMaxHoldSeconds);
        ToolServer::SetLoginClock(nullptr);
        ToolServer::SetLoginTimeout(ToolServer::kLoginTimeoutMs);
    }

    Router& Servers() { return parts_->servers; }
    Router& Pabx() { return parts_->pabx; }
    const std::string& Dir() const { return parts_->dir.Path(); }

    // A fake application of the exchange with that id.
    FakeApp& Fake(std::uint16_t id, FakeApp::Script script = {}) {
        fakes_.push_back(std::make_unique<FakeApp>(id, &parts_->pabx, log, std::move(script)));
        return *fakes_.back();
    }

    // A block of a console application set as the store would (APL_SET from 102).
    static void SetBlock(std::uint16_t app, std::uint16_t bloco, const Words& words) {
        Words p = {Status::STATUS_OK, app, bloco, static_cast<std::uint16_t>(words.size())};
        p.insert(p.end(), words.begin(), words.end());
        p.push_back(0);
        Mensagens::Send(nullptr, ObjectId::APP_STORE, app, MSG_APLICACAO, Apl::APL_SET, p.data(),
                        static_cast<std::uint16_t>(p.size()));
    }
    static void Send(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                     std::uint16_t code, const Words& data) {
        Mensagens::Send(nullptr, origin, destination, kind, code, data.data(),
                        static_cast<std::uint16_t>(data.size()));
    }

    // Makes a server, gives it its accounts and a free port, and waits until it listens.
    template <typename Server>
    std::unique_ptr<Server> Start(std::uint16_t id, const std::vector<Account>& accounts) {
        auto server = std::make_unique<Server>(id, &parts_->servers);
        SetBlock(id, ParamKey::PARAM_CONTAS, AccountWords(accounts));
        SetBlock(id, ParamKey::PARAM_PORTA, {0});
        WaitListening(*server);
        return server;
    }
    template <typename Server>
    static bool WaitListening(Server& server, std::uint16_t notPort = 0) {
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < end) {
            const std::uint16_t p = server.ListenPort();
            if (p != 0 && p != notPort && server.Accounts().size() > 0) return true;
            Task::Sleep(10);
        }
        return false;
    }
    // Waits until `done` holds, for kWait at most.
    template <typename Pred>
    static bool WaitUntil(Pred done) {
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            Task::Sleep(5);
        }
        return false;
    }
    // Waits until the server has that many clients.
    template <typename Server>
    static bool WaitClients(Server& server, std::size_t n) {
        return WaitUntil([&] { return server.ClientCount() == n; });
    }
    // Waits until the server's login front holds that many connections without a login.
    template <typename Server>
    static bool WaitWaiting(Server& server, std::size_t n) {
        return WaitUntil([&] { return server.Front().Count() == n; });
    }
    // Waits until the server's list holds that many clients.
    template <typename Server>
    static bool WaitClientIds(Server& server, std::size_t n) {
        return WaitUntil([&] { return server.ClientIds().size() == n; });
    }
    // Logs in and waits for the login answer and the link state that follows it.
    static bool Login(ToolPeer& peer, const std::string& text, Words* answer = nullptr) {
        if (!peer.Send(ToolPeer::LoginFrame(text))) return false;
        Words a;
        if (!peer.ReadUntil(MSG_IOCTRL, 0x8003, a)) return false;
        if (answer != nullptr) *answer = a;
        if (a.size() < 3 || a[2] != 1) return false;
        Words link;
        return peer.ReadUntil(MSG_TRAP, Trap::TRAP_CONNECT, link);
    }

private:
    // Everything that holds a lock lives in one block on the heap. A test's world on its stack
    // would leave its locks where the next test of the same process builds other objects, and the
    // thread sanitizer, which forgets the locks of freed heap blocks only, would take two locks
    // at one address for one.
    struct Parts {
        MiddleWareWorld world;
        TempDir dir;
        Timer timer;
        ControleDeId ids{ObjectId::APP_DYNAMIC_FIRST, ObjectId::APP_DYNAMIC_LAST};
        Router servers{"RTR:Geral"};
        Router pabx{"PABX"};
        MessageLog log;
        MessageLog traps;
    };
    std::unique_ptr<Parts> parts_ = std::make_unique<Parts>();

public:
    MessageLog& log = parts_->log;      // what the fakes received
    MessageLog& traps = parts_->traps;  // every trap
    std::atomic<bool> linkUp{true};

private:
    std::unique_ptr<FakeApp> status_;
    std::unique_ptr<FakeApp> observer_;
    std::vector<std::unique_ptr<FakeApp>> fakes_;
};

}  // namespace toolworld
