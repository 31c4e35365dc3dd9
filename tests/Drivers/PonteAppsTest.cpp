// The bridge status application and the clock application on their own, with probe objects
// standing for the bridge servers, the applications and the PC clock's receiver.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>

#include "BridgeStack.h"
#include "Drivers/Io/EthHdlcClient.h"
#include "Drivers/Io/EthServer.h"
#include "Drivers/Io/PonteServerStatus.h"
#include "Drivers/Relogio.h"
#include "RTOS/Clock.h"

namespace {

using namespace bridge_test;

class PonteApps : public ::testing::Test {
protected:
    // Objects under test go on the "Rtr:Drivers" router and the probes on a router of their own,
    // so messages between them cross from one router to the other.
    void SetUp() override {
        KernelState::SetRunning(true);
        middleware_ = std::make_unique<MiddleWare>();
        router_ = std::make_unique<Router>("Rtr:Drivers");
        router_->Start();
        probes_ = std::make_unique<Router>("Rtr:Probes");
        probes_->Start();
    }
    // Objects are detached and deleted, and the probes dropped, before either router stops. The
    // wall clock is given an empty function afterwards, undoing the fixed time that the clock test
    // sets.
    void TearDown() override {
        objects_.clear();
        probes.clear();
        router_->Stop();
        probes_->Stop();
        middleware_->Pool().CloseAll();
        middleware_.reset();
        KernelState::SetRunning(false);
        Clock::SetWallClockForTest({});
    }
    // The reference stays valid as more probes are added, because the vector holds unique_ptrs and
    // only those move when it grows. The traps flag is passed on to the probe; the status test
    // sets it on the probe that is meant to receive the status traps.
    Probe& AddProbe(std::uint16_t id, bool traps = false) {
        probes.push_back(std::make_unique<Probe>(id, *probes_, traps));
        return *probes.back();
    }
    // The object is attached to the drivers router before it is stored. It is owned through the
    // Detach deleter, so its host is cleared before it is deleted.
    template <typename T>
    T& Add(std::uint16_t id) {
        T* object = new T(id);
        object->AttachTo(*router_);
        objects_.emplace_back(object);
        return *object;
    }
    // Sends the start request with START_NOW from APP_STARTUP with no sender object, as the
    // start-up application would.
    static void Start(std::uint16_t id) {
        const std::uint16_t now[] = {Apl::START_NOW};
        Mensagens::Send(nullptr, ObjectId::APP_STARTUP, id, MSG_APLICACAO, Apl::APL_START, now, 1);
    }

    std::vector<std::unique_ptr<Probe>> probes;

private:
    // Clears the host pointer before deleting, so the object is detached from its router before it
    // is destroyed.
    struct Detach {
        void operator()(Objeto* o) const {
            o->SetHost(nullptr);
            delete o;
        }
    };
    std::unique_ptr<MiddleWare> middleware_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<Router> probes_;
    std::vector<std::unique_ptr<Objeto, Detach>> objects_;
};

constexpr std::time_t kPcTime = 1700000000;

// An answer is an IOCTRL from the status application whose code is the request's code with bit 15
// set. Its data must match exactly.
bool IsAnswer(const Seen& s, std::uint16_t code, const Words& data) {
    return s.kind == MSG_IOCTRL && s.origin == ObjectId::APP_PONTE_STATUS &&
           s.code == (code | 0x8000) && s.data == data;
}

TEST_F(PonteApps, StatusKeepsOneSortedEntryPerIdAndForwardsEveryRequest) {
    // 10150 is registered twice and 10140 once. The list comes back as {1, 10140, 10150}:
    // ascending, with the duplicate kept once.
    Add<PonteServerStatus>(ObjectId::APP_PONTE_STATUS);
    Probe& app = AddProbe(10150);
    Probe& serial = AddProbe(ObjectId::APP_PONTE_SERIAL);
    Probe& eth = AddProbe(ObjectId::APP_PONTE_ETH);
    Start(ObjectId::APP_PONTE_STATUS);
    // Started: it asks every server whether it is connected.
    EXPECT_GE(serial.WaitFor([](const Seen& s) { return s.code == IoCtrl::IOCTRL_CONNECTED; }), 0);
    for (std::uint16_t id : {10150, 10140, 10150}) {
        app.Send(MSG_IOCTRL, ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_APP_REGISTER, {id});
    }
    app.Send(MSG_IOCTRL, ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_APP_UNREGISTER, {999});
    app.Send(MSG_IOCTRL, ObjectId::APP_PONTE_STATUS, IoCtrl::GET_APP_TO_REGISTER, {});
    EXPECT_GE(app.WaitFor([](const Seen& s) {
        return IsAnswer(s, IoCtrl::GET_APP_TO_REGISTER, {1, 10140, 10150});
    }),
              0);
    // The absent id's unregistration still goes on, to every server.
    for (Probe* server : {&serial, &eth}) {
        EXPECT_GE(server->WaitFor([](const Seen& s) {
            return s.code == IoCtrl::IOCTRL_APP_UNREGISTER && s.data == Words{999};
        }),
                  0);
        EXPECT_GE(server->WaitFor([](const Seen& s) {
            return s.code == IoCtrl::IOCTRL_APP_REGISTER && s.data == Words{10140};
        }),
                  0);
    }
    // A single unregistration removes 10150, even though it was registered twice, because only one
    // entry per id is kept.
    app.Send(MSG_IOCTRL, ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_APP_UNREGISTER, {10150});
    app.Send(MSG_IOCTRL, ObjectId::APP_PONTE_STATUS, IoCtrl::GET_APP_TO_REGISTER, {});
    EXPECT_GE(app.WaitFor([](const Seen& s) {
        return IsAnswer(s, IoCtrl::GET_APP_TO_REGISTER, {1, 10140});
    }),
              0);
}

TEST_F(PonteApps, StatusFollowsTheServersInOrderOfPrecedence) {
    Add<PonteServerStatus>(ObjectId::APP_PONTE_STATUS);
    Probe& app = AddProbe(10150, true);
    Probe& serial = AddProbe(ObjectId::APP_PONTE_SERIAL);
    Probe& hdlc = AddProbe(ObjectId::APP_PONTE_ETHHDLC);
    Probe& eth = AddProbe(ObjectId::APP_PONTE_ETH);
    // Reads the Count() mark before sending, so only answers that arrive after this question can
    // satisfy the wait.
    auto connected = [&](std::uint16_t expected) {
        const std::size_t mark = app.Count();
        app.Send(MSG_IOCTRL, ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_CONNECTED, {});
        return app.WaitFor(
                   [&](const Seen& s) { return IsAnswer(s, IoCtrl::IOCTRL_CONNECTED, {expected}); },
                   mark) >= 0;
    };
    // A server's trap, then (from the same host, so handled after it) a question: once it is
    // answered the status application has followed the trap.
    auto state = [&](Probe& server, std::uint16_t value, std::uint16_t up) {
        // The mark is returned so the caller can look for status traps raised by this server's
        // trap, and not by an earlier one.
        const std::size_t mark = app.Count();
        server.Send(MSG_TRAP, 0, Trap::TRAP_STATE, {value});
        EXPECT_TRUE(connected(up)) << server.GetId() << " " << value;
        return mark;
    };
    // With no server trap seen yet, there is no running server and the connected answer is 0.
    EXPECT_EQ(PonteServerStatus::GetRunningServer(), PonteServerStatus::kNoServer);
    EXPECT_TRUE(connected(0));

    // Eth running alone makes the status application trap state 3 and connect 1 to the trapping
    // app probe.
    std::size_t mark = state(eth, Trap::STATE_RUNNING, 1);
    EXPECT_GE(app.WaitFor(TrapFrom(ObjectId::APP_PONTE_STATUS, Trap::TRAP_STATE, 3), mark), 0);
    EXPECT_GE(app.WaitFor(TrapFrom(ObjectId::APP_PONTE_STATUS, Trap::TRAP_CONNECT, 1), mark), 0);
    EXPECT_EQ(PonteServerStatus::GetRunningServer(), ObjectId::APP_PONTE_ETH);
    // Precedence is serial, then ETHHDLC, then eth. A higher server that is running takes over
    // while the lower ones are still running.
    state(hdlc, Trap::STATE_RUNNING, 1);
    EXPECT_EQ(PonteServerStatus::GetRunningServer(), ObjectId::APP_PONTE_ETHHDLC);
    state(serial, Trap::STATE_RUNNING, 1);
    EXPECT_EQ(PonteServerStatus::GetRunningServer(), ObjectId::APP_PONTE_SERIAL);
    // Any state other than 3 means not running; the next server in order takes over.
    state(serial, Trap::STATE_REFUSED, 1);
    EXPECT_EQ(PonteServerStatus::GetRunningServer(), ObjectId::APP_PONTE_ETHHDLC);
    state(hdlc, Trap::STATE_STARTING, 1);
    EXPECT_EQ(PonteServerStatus::GetRunningServer(), ObjectId::APP_PONTE_ETH);
    // With the last server gone, the traps turn to state 1 and connect 0, and no server is
    // running.
    mark = state(eth, Trap::STATE_GONE, 0);
    EXPECT_GE(app.WaitFor(TrapFrom(ObjectId::APP_PONTE_STATUS, Trap::TRAP_STATE, 1), mark), 0);
    EXPECT_GE(app.WaitFor(TrapFrom(ObjectId::APP_PONTE_STATUS, Trap::TRAP_CONNECT, 0), mark), 0);
    EXPECT_EQ(PonteServerStatus::GetRunningServer(), PonteServerStatus::kNoServer);
    // Traps of other origins change nothing.
    state(AddProbe(10300), Trap::STATE_RUNNING, 0);
}

TEST_F(PonteApps, ClockHearsTheExchangesBroadcastAndSendsThePcTimeOnlyWhenMoreThanTwoSecondsOff) {
    const std::time_t pc = kPcTime;
    // The PC time is fixed at kPcTime, so the clock application's idea of "now" is known exactly.
    Clock::SetWallClockForTest([] { return std::chrono::system_clock::from_time_t(kPcTime); });
    Add<Relogio>(ObjectId::APP_RELOGIO);
    Probe& receiver = AddProbe(ObjectId::APP_RELOGIO_PC);
    Probe& exchange = AddProbe(1);
    auto broadcast = [&](std::uint16_t code, std::int64_t offset) {
        // The exchange's time goes as two words, low half first, followed by 7 and 0. For example,
        // offset 3 carries kPcTime + 3.
        const auto t = static_cast<std::uint32_t>(pc + offset);
        // As the exchange sends it: to destination 0, not to the clock's id.
        exchange.Send(
            MSG_BROADCAST, ObjectId::APP_BROADCAST, code,
            {static_cast<std::uint16_t>(t & 0xFFFF), static_cast<std::uint16_t>(t >> 16), 7, 0});
    };
    broadcast(1, 2);
    broadcast(1, -2);
    broadcast(2, 100);  // another code
    broadcast(1, 3);
    broadcast(1, -3);
    const Words now = {static_cast<std::uint16_t>(pc & 0xFFFF),
                       static_cast<std::uint16_t>(static_cast<std::uint32_t>(pc) >> 16)};
    // Searching from index 1 waits until a second message reaches the receiver. That second
    // message is the one caused by the -3 broadcast.
    ASSERT_GE(receiver.WaitFor([](const Seen&) { return true; }, 1), 1);
    // Each time sent is the PC's own time, not the exchange's.
    for (const Seen& s : receiver.All()) {
        EXPECT_EQ(s.kind, MSG_IOCTRL);
        EXPECT_EQ(s.origin, ObjectId::APP_RELOGIO);
        EXPECT_EQ(s.code, 2);
        EXPECT_EQ(s.data, now);
    }
    EXPECT_EQ(receiver.Count(), 2u) << "3 s ahead and 3 s behind; 2 s off and code 2 send nothing";
}

TEST(PonteSettings, LinkBlockTextRoundTripsAndTheDefaultHostMeansNone) {
    // The block is 60 words: the port in word 0, then the host text in the words after it.
    const Words block = EthServer::MakeLinkBlock(61000, "127.0.0.0", 60);
    ASSERT_EQ(block.size(), 60u);
    EXPECT_EQ(block[0], 61000);
    std::uint16_t port = 0;
    std::string host;
    EthServer::ReadLinkBlock(block, port, host);
    EXPECT_EQ(port, 61000);
    EXPECT_EQ(host, "127.0.0.0");
    // A text that fills the block is cut so that it stays terminated; a block without a zero
    // ends at its last word.
    EthServer::ReadLinkBlock(EthServer::MakeLinkBlock(1, std::string(200, 'h').c_str(), 4), port,
                             host);
    EXPECT_EQ(host, "hhhhh");
    // Word 0 is the port. The next two words hold two characters each, low byte first.
    EthServer::ReadLinkBlock({7, 0x6261, 0x6463}, port, host);
    EXPECT_EQ(host, "abcd");
    // An empty block resets both outputs: port 0 and an empty host.
    EthServer::ReadLinkBlock({}, port, host);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(host, "");
    for (const char* none : {"127.0.0.0", "0.0.0.0", ""})
        EXPECT_TRUE(EthHdlcClient::IsUnconfiguredHost(none)) << none;
    for (const char* some : {"127.0.0.1", "pabx.local", "10.0.0.9"})
        EXPECT_FALSE(EthHdlcClient::IsUnconfiguredHost(some)) << some;
}

}  // namespace
