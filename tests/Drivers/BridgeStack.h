#pragma once
// The console's middleware and driver loader, in the test's process, linked to the exchange
// simulator (tests/peers/pabxsim with --bridge) over one of the three links. The site INI file
// enables one bridge server and points it at the simulator; probe objects stand for console
// applications and record what reaches them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Drivers/DrvFactories.h"
#include "Drivers/DrvLoader.h"
#include "Drivers/DrvMain.h"
#include "Drivers/Io/EthServer.h"
#include "Drivers/Io/Hdlc/HdlcFramer.h"
#include "Drivers/Io/PonteServer.h"
#include "Drivers/Io/Uart/Uart.h"
#include "Firmware/DataBank.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/MiddleWare.h"
#include "MiddleWare/Objeto.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"
#include "PeerProcess.h"
#include "Platform/SerialPort.h"
#include "RTOS/KernelState.h"
#include "Util/SiteGlobals.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace bridge_test {

using namespace std::chrono_literals;
using Words = std::vector<std::uint16_t>;
constexpr auto kWait = 30s;
// The longest pause of a bridge client (its start delay, login retry period and the wait before a
// new client), instead of the variants' 1 to 20 s; and the pause before the serial port is opened,
// instead of half a second.
constexpr std::uint32_t kClientPauseMs = 200;
constexpr std::uint32_t kSerialReopenPauseMs = 20;

enum class LinkKind { kSerial, kTcpHdlc, kTcp };

// Over TCP with the HDLC-like framing the simulator polls every 20 ms (the exchange: 100 ms), so
// that the link, which comes up at the tenth poll, comes up at once.
inline const char* SimPollMs(LinkKind k) {
    return k == LinkKind::kTcpHdlc ? "20" : "100";
}

inline const char* SimLink(LinkKind k) {
    switch (k) {
        case LinkKind::kSerial:
            return "serial";
        case LinkKind::kTcpHdlc:
            return "tcp-hdlc";
        case LinkKind::kTcp:
            return "tcp";
    }
    return "";
}

inline std::uint16_t ServerId(LinkKind k) {
    switch (k) {
        case LinkKind::kSerial:
            return ObjectId::APP_PONTE_SERIAL;
        case LinkKind::kTcpHdlc:
            return ObjectId::APP_PONTE_ETHHDLC;
        case LinkKind::kTcp:
            return ObjectId::APP_PONTE_ETH;
    }
    return 0;
}

inline std::uint16_t ServerType(LinkKind k) {
    switch (k) {
        case LinkKind::kSerial:
            return LoaderType::TYPE_PONTE_SERIAL;
        case LinkKind::kTcpHdlc:
            return LoaderType::TYPE_PONTE_ETHHDLC;
        case LinkKind::kTcp:
            return LoaderType::TYPE_PONTE_ETH;
    }
    return 0;
}

// One message as a probe saw it.
struct Seen {
    std::uint16_t kind;
    std::uint16_t origin;
    std::uint16_t destination;
    std::uint16_t code;
    Words data;
};

// A console object with a fixed id on a router of its own: it records every message it is
// handed (traps too, when it listens to them) and can send.
class Probe : public Objeto {
public:
    Probe(std::uint16_t id, Router& host, bool traps = false) : Objeto(id, &host) {
        if (traps) SetTrapListener(true);
    }
    ~Probe() override { SetHost(nullptr); }

    void OnMessage(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                   std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            seen_.push_back({kind, origin, destination, code, Words(data, data + words)});
        }
        cv_.notify_all();
    }

    // Waits for a message that satisfies `pred`, from the `from`-th one seen on; answers its
    // index, or -1 after the time-out.
    long WaitFor(const std::function<bool(const Seen&)>& pred, std::size_t from = 0,
                 std::chrono::milliseconds timeout = kWait) {
        std::unique_lock<std::mutex> lock(mutex_);
        long found = -1;
        cv_.wait_for(lock, timeout, [&] {
            for (std::size_t i = from; i < seen_.size(); ++i) {
                if (pred(seen_[i])) {
                    found = static_cast<long>(i);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> guard(mutex_);
        return seen_.size();
    }
    Seen At(std::size_t i) {
        std::lock_guard<std::mutex> guard(mutex_);
        return seen_.at(i);
    }
    std::vector<Seen> All() {
        std::lock_guard<std::mutex> guard(mutex_);
        return seen_;
    }
    int Send(std::uint16_t kind, std::uint16_t destination, std::uint16_t code, const Words& w) {
        return Objeto::Send(kind, GetId(), destination, code, w.data(),
                            static_cast<std::uint16_t>(w.size()));
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Seen> seen_;
};

inline std::function<bool(const Seen&)> TrapFrom(std::uint16_t origin, std::uint16_t code,
                                                 std::uint16_t value) {
    return [=](const Seen& s) {
        return s.kind == MSG_TRAP && s.origin == origin && s.code == code && !s.data.empty() &&
               s.data[0] == value;
    };
}

// The words of an INI value: the count and the words in hexadecimal.
inline std::string IniWords(const Words& w) {
    std::ostringstream out;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(w.size()));
    out << buf;
    for (std::uint16_t x : w) {
        std::snprintf(buf, sizeof buf, "%04X", x);
        out << buf;
    }
    return out.str();
}

inline Words TextWords(const std::string& text, std::size_t words) {
    Words w(words, 0);
    for (std::size_t i = 0; i < text.size() && i / 2 < words; ++i)
        w[i / 2] |=
            static_cast<std::uint16_t>(static_cast<unsigned char>(text[i]) << (8 * (i % 2)));
    return w;
}

struct StackOptions {
    LinkKind link = LinkKind::kTcpHdlc;
    int level = 0;
    std::string simPassword = "6092";
    std::string consolePassword;  // empty: the default setting
    std::string loginAnswer = "normal";
    bool registerApp = true;
    std::string host = "127.0.0.1";  // TCP links
    bool traces = false;             // PARAM_TRACE and PARAM_TRACE_HDLC on
    // The HDLC-like link's timers run this many times faster (a cut link is noticed after 14
    // silent half seconds on the serial line, 30 silent looks 300 ms apart over TCP).
    std::uint32_t linkTimeDivisor = 1;
};

// The simulator and the console side, brought up in the constructor and down in order.
class BridgeStack {
public:
    explicit BridgeStack(const StackOptions& o)
        : options_(o),
          sim_(PeerProcess::Simulator({"--link", SimLink(o.link), "--poll-ms", SimPollMs(o.link),
                                       "--bridge", "--level", std::to_string(o.level), "--password",
                                       o.simPassword, "--login-answer", o.loginAnswer})) {
        HdlcFramer::SetTimeDivisor(o.linkTimeDivisor);
        PonteServer::SetLongestClientPauseMs(kClientPauseMs);
        Uart::SetReopenPauseMs(kSerialReopenPauseMs);
        const std::string ready = sim_.WaitFor("\"ready\"", kWait);
        if (ready.empty()) return;
        SiteGlobals::Set(3, 0, dir_.Dir());
        std::ofstream ini(dir_.Dir() + "Orvo.ini");
        const std::uint16_t server = ServerId(o.link);
        ini << "[Application10002]\r\nKey4000="
            << IniWords({LoaderType::TYPE_PONTE_STATUS, ObjectId::APP_PONTE_STATUS,
                         LoaderType::TYPE_RELOGIO, ObjectId::APP_RELOGIO, ServerType(o.link),
                         server})
            << "\r\n";
        ini << "[Application" << server << "]\r\nKey4005=" << IniWords({1}) << "\r\n";
        if (!o.consolePassword.empty())
            ini << "Key4001=" << IniWords(TextWords(o.consolePassword, 8)) << "\r\n";
        if (o.traces)
            ini << "Key4000=" << IniWords({1}) << "\r\nKey4004=" << IniWords({1}) << "\r\n";
        if (o.link == LinkKind::kSerial) {
            const std::string pty = PeerProcess::Field(ready, "\"pty\": \"([^\"]+)\"");
            links_ = dir_.Dir() + "links";
            ::mkdir(links_.c_str(), 0700);
            if (::symlink(pty.c_str(), (links_ + "/COM7").c_str()) != 0) return;
            platform::SerialPort::SetLinkDirectory(links_);
            UartSetting setting;
            setting.name = "COM7";
            std::uint16_t words[UartSetting::kWords];
            setting.ToWords(words);
            ini << "Key4002=" << IniWords(Words(words, words + UartSetting::kWords)) << "\r\n";
        } else {
            const auto port = static_cast<std::uint16_t>(
                std::stoi(PeerProcess::Field(ready, "\"port\": (\\d+)")));
            const std::uint16_t words = o.link == LinkKind::kTcp ? 26 : 60;
            ini << "Key4003=" << IniWords(EthServer::MakeLinkBlock(port, o.host.c_str(), words))
                << "\r\n";
        }
        ini.close();

        KernelState::SetRunning(true);
        middleware_ = std::make_unique<MiddleWare>();
        bank_ = std::make_unique<DataBank>();
        startup_ = std::make_unique<Startup>(0);
        startup_->Start();
        ids_ =
            std::make_unique<ControleDeId>(ObjectId::APP_DYNAMIC_FIRST, ObjectId::APP_DYNAMIC_LAST);
        // Made once the pool exists: a host takes its mailbox from the pool.
        probes_ = std::make_unique<Router>("Rtr:Probes");
        probes_->Start();
        app = std::make_unique<Probe>(kApp, *probes_, true);
        tracer = std::make_unique<Probe>(ObjectId::APP_REMOTE_TRACER_SERVER, *probes_);
        pcClock = std::make_unique<Probe>(ObjectId::APP_RELOGIO_PC, *probes_);
        DrvFactories::RegisterAll();
        DrvMain::Start();
        startup_->Go();
        // The loader has made its objects once it has started: then the application asks to
        // be routed from the exchange, as a PABX-connected one does when it is made.
        for (int i = 0; i < 2000 && !(DrvLoader::Instance() && DrvLoader::Instance()->IsStarted());
             ++i)
            std::this_thread::sleep_for(5ms);
        if (o.registerApp)
            app->Send(MSG_IOCTRL, ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_APP_REGISTER, {kApp});
        ok_ = true;
    }

    ~BridgeStack() {
        if (::testing::Test::HasFailure() || std::getenv("ORVO_BRIDGE_LOG") != nullptr) {
            for (const auto& l : debug.Lines())
                std::fprintf(stderr, "console: %s\n", l.c_str());
            sim_.Count("");
            for (const auto& l : sim_.Lines())
                std::fprintf(stderr, "sim: %s\n", l.c_str());
        }
        if (ok_) {
            DrvMain::Stop();
            DrvFactories::UnregisterAll();
            startup_.reset();
            app.reset();
            tracer.reset();
            pcClock.reset();
            probes_->Stop();
            probes_.reset();
            ids_.reset();
            middleware_->Pool().CloseAll();
            middleware_.reset();
            bank_.reset();
            KernelState::SetRunning(false);
        }
        if (!links_.empty()) {
            ::unlink((links_ + "/COM7").c_str());
            platform::SerialPort::SetLinkDirectory("");
        }
        HdlcFramer::SetTimeDivisor(1);
        PonteServer::SetLongestClientPauseMs(0);
        Uart::SetReopenPauseMs(Uart::kReopenPauseMs);
    }

    bool Ok() const { return ok_; }
    const std::string& SiteDir() const { return dir_.Path(); }
    PeerProcess& Sim() { return sim_; }
    std::uint16_t Server() const { return ServerId(options_.link); }

    // Waits until the status application reports the exchange reachable (after `from`).
    bool WaitOnline(std::size_t from = 0) {
        return app->WaitFor(TrapFrom(ObjectId::APP_PONTE_STATUS, Trap::TRAP_CONNECT, 1), from) >= 0;
    }
    bool WaitOffline(std::size_t from = 0) {
        return app->WaitFor(TrapFrom(ObjectId::APP_PONTE_STATUS, Trap::TRAP_CONNECT, 0), from) >= 0;
    }

    static constexpr std::uint16_t kApp = 10150;
    DebugCapture debug;
    std::unique_ptr<Probe> app;
    std::unique_ptr<Probe> tracer;
    std::unique_ptr<Probe> pcClock;

private:
    StackOptions options_;
    TempDir dir_;
    PeerProcess sim_;
    std::string links_;
    std::unique_ptr<MiddleWare> middleware_;
    std::unique_ptr<DataBank> bank_;
    std::unique_ptr<Startup> startup_;
    std::unique_ptr<ControleDeId> ids_;
    std::unique_ptr<Router> probes_;
    bool ok_ = false;
};

}  // namespace bridge_test
