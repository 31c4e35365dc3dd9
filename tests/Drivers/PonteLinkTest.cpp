// The bridge end to end: the driver loader's bridge server, client and status application, and
// the clock application, against the exchange simulator over the serial line (a pty), TCP with
// the HDLC-like framing and TCP with byte stuffing, at protocol levels 0, 1 and 2.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "BridgeStack.h"
#include "Drivers/Io/PonteServerStatus.h"
#include "MiddleWare/Mensagens.h"
#include "RTOS/Clock.h"
#include "Util/ConsoleTrace.h"

namespace {

using namespace bridge_test;

bool IsDynamic(std::uint16_t id) {
    return id >= ObjectId::APP_DYNAMIC_FIRST && id <= ObjectId::APP_DYNAMIC_LAST;
}

// The client's id, from the copies of the link traffic it sends the remote tracer.
std::uint16_t ClientIdSeenBy(Probe& tracer, std::size_t from = 0) {
    const long i = tracer.WaitFor([](const Seen& s) { return s.kind == MSG_PABX_TRACE; }, from);
    return i < 0 ? 0 : tracer.At(static_cast<std::size_t>(i)).origin;
}

// The console's wall clock stands at `t` while this lives.
class PinnedWallClock {
public:
    explicit PinnedWallClock(std::time_t t) {
        Clock::SetWallClockForTest([t] { return std::chrono::system_clock::from_time_t(t); });
    }
    ~PinnedWallClock() { Clock::SetWallClockForTest({}); }
    PinnedWallClock(const PinnedWallClock&) = delete;
    PinnedWallClock& operator=(const PinnedWallClock&) = delete;
};

// Asks the link's server `code` and waits for its answer [value].
bool ServerAnswers(BridgeStack& stack, std::uint16_t code, std::uint16_t value) {
    Probe& app = *stack.app;
    const std::size_t mark = app.Count();
    app.Send(MSG_IOCTRL, stack.Server(), code, {});
    const std::uint16_t server = stack.Server();
    const long i = app.WaitFor(
        [&](const Seen& s) {
            return s.kind == MSG_IOCTRL && s.origin == server && s.code == (code | 0x8000);
        },
        mark);
    if (i < 0) return false;
    const Seen answer = app.At(static_cast<std::size_t>(i));
    EXPECT_EQ(answer.data, Words{value}) << "code " << code;
    return answer.data == Words{value};
}

// Whether the status application has reported the link up so far. Asked after a round trip
// through the status application, which has handled by then every trap sent to it before.
bool ReportedOnline(BridgeStack& stack) {
    Probe& app = *stack.app;
    const std::size_t mark = app.Count();
    app.Send(MSG_IOCTRL, ObjectId::APP_PONTE_STATUS, IoCtrl::GET_APP_TO_REGISTER, {});
    EXPECT_GE(app.WaitFor(
                  [](const Seen& s) {
                      return s.origin == ObjectId::APP_PONTE_STATUS &&
                             s.code == (IoCtrl::GET_APP_TO_REGISTER | 0x8000);
                  },
                  mark),
              0);
    return app.WaitFor(TrapFrom(ObjectId::APP_PONTE_STATUS, Trap::TRAP_CONNECT, 1), 0, 0ms) >= 0;
}

class BridgeLink : public ::testing::TestWithParam<std::tuple<LinkKind, int>> {};

std::string Name(const ::testing::TestParamInfo<std::tuple<LinkKind, int>>& info) {
    const char* link[] = {"Serial", "TcpHdlc", "Tcp"};
    return std::string(link[static_cast<int>(std::get<0>(info.param))]) + "Level" +
           std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(AllLinksAndLevels, BridgeLink,
                         ::testing::Combine(::testing::Values(LinkKind::kSerial, LinkKind::kTcpHdlc,
                                                              LinkKind::kTcp),
                                            ::testing::Values(0, 1, 2)),
                         Name);

TEST_P(BridgeLink, LogsInCarriesMessagesBothWaysAndComesBackAfterReconnectAndCut) {
    const LinkKind link = std::get<0>(GetParam());
    const int level = std::get<1>(GetParam());
    StackOptions o;
    o.link = link;
    o.level = level;
    // A cut link with the HDLC-like framing (serial, or TCP, whose closed connection is noticed by
    // its silence) is noticed sooner: over TCP in a quarter of the time; on the serial line, which
    // changes its speed between unanswered resets, in half (faster, the simulator of a loaded
    // machine may answer each speed just after the line has left it).
    if (link == LinkKind::kTcpHdlc) o.linkTimeDivisor = 4;
    if (link == LinkKind::kSerial) o.linkTimeDivisor = 2;
    // The end of the old client is seen in its debug line.
    platform::DebugOutput::SetVerbose(true);
    BridgeStack stack(o);
    ASSERT_TRUE(stack.Ok());
    PeerProcess& sim = stack.Sim();
    Probe& app = *stack.app;

    // Login, registration, and the status application's report.
    ASSERT_TRUE(stack.WaitOnline());
    EXPECT_GE(app.WaitFor(TrapFrom(ObjectId::APP_PONTE_STATUS, Trap::TRAP_STATE, 3)), 0);
    EXPECT_GE(app.WaitFor(TrapFrom(stack.Server(), Trap::TRAP_STATE, 3)), 0);
    EXPECT_TRUE(stack.debug.WaitFor("PonteServerStatus TRAP_RUNNING", kWait));
    EXPECT_FALSE(
        sim.WaitFor("\"ev\": \"login\", \"ok\": true, \"level\": " + std::to_string(level), kWait)
            .empty());
    EXPECT_FALSE(sim.WaitFor("\"ev\": \"register\".*\"registered\": \\[.*10150", kWait).empty());
    EXPECT_EQ(PonteServerStatus::GetRunningServer(), stack.Server());

    // A request to the exchange's status application and its answer.
    app.Send(MSG_IOCTRL, ObjectId::APP_PABX_STATUS, IoCtrl::IOCTRL_STATE, {ObjectId::APP_PABX_CTI});
    EXPECT_GE(app.WaitFor([](const Seen& s) {
        return s.kind == MSG_IOCTRL && s.origin == ObjectId::APP_PABX_STATUS && s.code == 0x8003 &&
               s.data == Words{Trap::STATE_RUNNING};
    }),
              0);
    EXPECT_FALSE(sim.WaitFor("\"ev\": \"data\", \"kind\": 6, \"origin\": 10150, \"dest\": 101, "
                             "\"code\": 3, \"data\": \\[135\\]",
                             kWait)
                     .empty());
    // One the exchange cannot deliver comes back as the 899 notice.
    app.Send(MSG_IOCTRL, 4321, 7, {1});
    EXPECT_GE(app.WaitFor([](const Seen& s) {
        return s.kind == MSG_IOCTRL && s.origin == ObjectId::APP_SYS_NOTICE &&
               s.code == IoCtrl::IOCTRL_ERROR && s.data == Words{4321, 7};
    }),
              0);
    // An exchange message to the registered id arrives whole; the header words the console
    // ignores at levels 1 and 2 carry junk.
    ASSERT_TRUE(
        sim.CommandAndWait(R"({"cmd": "to_console", "kind": 20, "origin": 135, )"
                           R"("dest": 10150, "code": 32780, "data": [1, 0, 65535, 4660, 0]})"));
    EXPECT_GE(app.WaitFor([](const Seen& s) {
        return s.kind == MSG_CTI && s.origin == ObjectId::APP_PABX_CTI && s.code == 0x800C &&
               s.data == Words{1, 0, 65535, 4660, 0};
    }),
              0);
    // The remote tracer gets both directions: code level x 4 in, 1 out.
    EXPECT_GE(stack.tracer->WaitFor([&](const Seen& s) {
        return s.kind == MSG_PABX_TRACE && s.code == level * 4 && s.data.size() >= 4;
    }),
              0);
    EXPECT_GE(stack.tracer->WaitFor([&](const Seen& s) {
        return s.kind == MSG_PABX_TRACE && s.code == 1 &&
               s.data == Words{MSG_IOCTRL, 10150, ObjectId::APP_PABX_STATUS, 3, 135};
    }),
              0);

    const std::uint16_t client = ClientIdSeenBy(*stack.tracer);
    EXPECT_TRUE(IsDynamic(client)) << client;

    // The clock: 1 and 2 s off (ahead or behind) send nothing, 3 s off sends the PC's time.
    // The PC's clock stands still meanwhile, so that a second that turns between the
    // exchange's reading and the console's cannot make 3 s look like 2.
    {
        const std::time_t pc = std::time(nullptr);
        const PinnedWallClock pinned(pc);
        for (int offset : {1, 2, -2, 3}) {
            ASSERT_TRUE(sim.CommandAndWait(R"({"cmd": "clock", "time": )" + std::to_string(pc) +
                                           R"(, "offset": )" + std::to_string(offset) + "}"));
        }
        const long first = stack.pcClock->WaitFor(
            [](const Seen& s) { return s.kind == MSG_IOCTRL && s.code == 2; });
        ASSERT_GE(first, 0);
        EXPECT_EQ(first, 0) << "only the broadcast 3 s off is answered";
        const Seen t = stack.pcClock->At(0);
        const auto now = static_cast<std::uint32_t>(pc);
        EXPECT_EQ(t.data, (Words{static_cast<std::uint16_t>(now & 0xFFFF),
                                 static_cast<std::uint16_t>(now >> 16)}));
        EXPECT_EQ(t.origin, ObjectId::APP_RELOGIO);
    }

    // FRM_RECONNECT: the link goes down, the server deletes its client and makes a new one
    // (with a freshly allocated dynamic id), which logs in again.
    std::size_t mark = app.Count();
    sim.Skip();
    ASSERT_TRUE(sim.CommandAndWait(R"({"cmd": "reconnect"})"));
    ASSERT_TRUE(stack.WaitOffline(mark));
    EXPECT_GE(app.WaitFor(TrapFrom(stack.Server(), Trap::TRAP_STATE, 4), mark), 0);
    ASSERT_TRUE(stack.WaitOnline(mark));
    EXPECT_TRUE(stack.debug.WaitFor("FRM_RECONNECT", kWait));
    EXPECT_TRUE(stack.debug.WaitFor("Objeto id " + std::to_string(client) + " destruido", kWait));
    EXPECT_FALSE(sim.WaitFor("\"ev\": \"login\", \"ok\": true", kWait).empty());
    const std::size_t tracerMark = stack.tracer->Count();
    app.Send(MSG_IOCTRL, ObjectId::APP_PABX_STATUS, IoCtrl::IOCTRL_STATE, {135});
    EXPECT_TRUE(IsDynamic(ClientIdSeenBy(*stack.tracer, tracerMark)));

    // A cut link is noticed, reported down, and comes back by itself.
    mark = app.Count();
    sim.Skip();
    if (link == LinkKind::kSerial) {
        ASSERT_TRUE(sim.CommandAndWait(R"({"cmd": "knob", "answer": false})"));
    } else {
        ASSERT_TRUE(sim.CommandAndWait(R"({"cmd": "disconnect"})"));
    }
    ASSERT_TRUE(stack.WaitOffline(mark));
    EXPECT_GE(app.WaitFor(TrapFrom(ObjectId::APP_PONTE_STATUS, Trap::TRAP_STATE, 1), mark), 0);
    if (link == LinkKind::kSerial) {
        ASSERT_TRUE(sim.CommandAndWait(R"({"cmd": "knob", "answer": true})"));
    }
    ASSERT_TRUE(stack.WaitOnline(mark));
    // Registered again on the new login: the exchange routes to the application again.
    ASSERT_FALSE(sim.WaitFor("\"ev\": \"login\", \"ok\": true", kWait).empty());
    ASSERT_FALSE(sim.WaitFor("\"ev\": \"register\".*\"registered\": \\[.*10150", kWait).empty());
    ASSERT_TRUE(sim.CommandAndWait(R"({"cmd": "to_console", "kind": 6, "origin": 101, )"
                                   R"("dest": 10150, "code": 32771, "data": [3]})"));
    EXPECT_GE(app.WaitFor(
                  [](const Seen& s) {
                      return s.kind == MSG_IOCTRL && s.origin == 101 && s.code == 0x8003;
                  },
                  mark),
              0);
}

class BridgeRefused : public ::testing::TestWithParam<LinkKind> {};

std::string LinkName(const ::testing::TestParamInfo<LinkKind>& info) {
    const char* link[] = {"Serial", "TcpHdlc", "Tcp"};
    return link[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(AllLinks, BridgeRefused,
                         ::testing::Values(LinkKind::kSerial, LinkKind::kTcpHdlc, LinkKind::kTcp),
                         LinkName);

TEST_P(BridgeRefused, WrongPasswordGivesStateFourAndErrorTwoThousandOne) {
    StackOptions o;
    o.link = GetParam();
    o.simPassword = "secret";
    BridgeStack stack(o);
    ASSERT_TRUE(stack.Ok());
    Probe& app = *stack.app;
    EXPECT_GE(app.WaitFor(TrapFrom(stack.Server(), Trap::TRAP_STATE, Trap::STATE_REFUSED)), 0);
    const long e = app.WaitFor([](const Seen& s) {
        return s.kind == MSG_TRAP && s.code == Trap::TRAP_ERROR &&
               s.data == Words{Trap::LINK_ERR_PASSWORD};
    });
    ASSERT_GE(e, 0);
    EXPECT_TRUE(IsDynamic(app.At(static_cast<std::size_t>(e)).origin));
    EXPECT_FALSE(stack.Sim().WaitFor("\"ev\": \"login\", \"ok\": false", kWait).empty());
    EXPECT_EQ(PonteServerStatus::GetRunningServer(), PonteServerStatus::kNoServer);
    // A refused link is neither running nor connected.
    EXPECT_TRUE(ServerAnswers(stack, IoCtrl::IOCTRL_STATE, Trap::STATE_STOPPED));
    EXPECT_TRUE(ServerAnswers(stack, IoCtrl::IOCTRL_CONNECTED, 0));
    EXPECT_FALSE(ReportedOnline(stack));
}

}  // namespace

namespace {

// Answered with [1] and no level: level 0, whatever the exchange was told; messages flow.
TEST(BridgeLogin, OneWordAnswerMeansLevelZero) {
    StackOptions o;
    o.link = LinkKind::kTcp;
    o.level = 2;
    o.loginAnswer = "one_word";
    BridgeStack stack(o);
    ASSERT_TRUE(stack.Ok());
    ASSERT_TRUE(stack.WaitOnline());
    ASSERT_FALSE(stack.Sim().WaitFor("\"ev\": \"register\"", kWait).empty());
    stack.app->Send(MSG_IOCTRL, ObjectId::APP_PABX_STATUS, IoCtrl::IOCTRL_STATE, {135});
    EXPECT_GE(stack.app->WaitFor([](const Seen& s) {
        return s.origin == ObjectId::APP_PABX_STATUS && s.code == 0x8003;
    }),
              0);
    EXPECT_GE(stack.tracer->WaitFor([](const Seen& s) {
        return s.kind == MSG_PABX_TRACE && s.origin != 0 && s.code == 0 && s.data.size() >= 4 &&
               s.data[0] == MSG_IOCTRL;
    }),
              0)
        << "incoming copies carry level 0 x 4 and an uncompressed level-0 frame";
}

// A login answer without words is a refusal.
TEST(BridgeLogin, EmptyAnswerIsARefusal) {
    StackOptions o;
    o.link = LinkKind::kTcp;
    o.loginAnswer = "empty";
    BridgeStack stack(o);
    ASSERT_TRUE(stack.Ok());
    EXPECT_GE(stack.app->WaitFor(TrapFrom(stack.Server(), Trap::TRAP_STATE, Trap::STATE_REFUSED)),
              0);
    EXPECT_GE(stack.app->WaitFor([](const Seen& s) {
        return s.kind == MSG_TRAP && s.code == Trap::TRAP_ERROR &&
               s.data == Words{Trap::LINK_ERR_PASSWORD};
    }),
              0);
    EXPECT_TRUE(ServerAnswers(stack, IoCtrl::IOCTRL_CONNECTED, 0));
    EXPECT_FALSE(ReportedOnline(stack));
}

// Nothing registered: the logged-in link is still reported running.
TEST(BridgeLogin, LinkWithNothingToRegisterIsRunning) {
    StackOptions o;
    o.link = LinkKind::kTcp;
    o.registerApp = false;
    BridgeStack stack(o);
    ASSERT_TRUE(stack.Ok());
    ASSERT_TRUE(stack.WaitOnline());
    EXPECT_TRUE(stack.debug.Contains("GET_APP_TO_REGISTER 0 itens"));
    EXPECT_TRUE(stack.Sim().Count("\"ev\": \"register\"") == 0);

    // The server answers its state: running and connected; a restart asked of it makes a new
    // client (after the server's pause) and the state is stopped until that one logs in.
    EXPECT_TRUE(ServerAnswers(stack, IoCtrl::IOCTRL_STATE, Trap::STATE_RUNNING));
    EXPECT_TRUE(ServerAnswers(stack, IoCtrl::IOCTRL_CONNECTED, 1));
    const std::size_t mark = stack.app->Count();
    EXPECT_TRUE(ServerAnswers(stack, IoCtrl::IOCTRL_START, 0));
    EXPECT_TRUE(ServerAnswers(stack, IoCtrl::IOCTRL_STATE, Trap::STATE_STOPPED));
    EXPECT_TRUE(ServerAnswers(stack, IoCtrl::IOCTRL_CONNECTED, 0));
    ASSERT_TRUE(stack.WaitOffline(mark));
    ASSERT_TRUE(stack.WaitOnline(mark));
    EXPECT_TRUE(ServerAnswers(stack, IoCtrl::IOCTRL_STATE, Trap::STATE_RUNNING));
}

// Holds its host's thread inside one handler until it is opened, so that everything queued
// behind it on that host waits (here the driver loader's router, home of the bridge status
// application and the bridge servers).
class HostGate : public Objeto {
public:
    static constexpr std::uint16_t kId = 10190;

    explicit HostGate(Router& host) : Objeto(kId, &host) {}
    ~HostGate() override {
        Open();
        SetHost(nullptr);
    }
    HostGate(const HostGate&) = delete;
    HostGate& operator=(const HostGate&) = delete;

    // Sends itself a message and waits until its host is inside the handler.
    bool Close() {
        Mensagens::Send(nullptr, kId, kId, MSG_APLICACAO, 1, nullptr, 0);
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, kWait, [&] { return entered_; });
    }
    void Open() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

    void OnMessage(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, const std::uint16_t*,
                   std::uint16_t) override {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        cv_.notify_all();
        cv_.wait_for(lock, kWait, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
};

// Both cases start from a running link on which the test application 10150 is registered.
class BridgeRegistration : public ::testing::Test {
protected:
    static StackOptions TcpLink() {
        StackOptions o;
        o.link = LinkKind::kTcp;
        return o;
    }
    void SetUp() override {
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(stack.WaitOnline());
        ASSERT_FALSE(sim.WaitFor("\"ev\": \"register\", \"ids\": \\[10150\\]", kWait).empty());
    }
    // Whether `probe` got the exchange's answer to IOCTRL_STATE from its message `from` on.
    static bool StateAnswered(Probe& probe, std::size_t from) {
        return probe.WaitFor(
                   [](const Seen& s) {
                       return s.kind == MSG_IOCTRL && s.origin == ObjectId::APP_PABX_STATUS &&
                              s.code == 0x8003;
                   },
                   from) >= 0;
    }

    BridgeStack stack{TcpLink()};
    PeerProcess& sim = stack.Sim();
};

// An application made while the link runs registers its id and at once asks the exchange
// something. However far behind the status application and the servers are, the exchange
// hears the registration before the request, so the answer comes back; and once the held
// registrations have gone their way, none of them reaches the exchange a second time, so an id
// unregistered and taken again stays registered.
TEST_F(BridgeRegistration, ReachesTheExchangeBeforeTheApplicationsFirstRequest) {
    stack.app->Send(MSG_IOCTRL, ObjectId::APP_PABX_STATUS, IoCtrl::IOCTRL_STATE, {135});
    const std::uint16_t client = ClientIdSeenBy(*stack.tracer);
    ASSERT_NE(client, 0);

    Router newcomerHost("Rtr:Newcomer");
    newcomerHost.Start();
    constexpr std::uint16_t kNewcomer = 10151;
    Probe newcomer(kNewcomer, newcomerHost);
    const auto registerAndAsk = [&](std::initializer_list<std::uint16_t> codes) {
        const std::size_t mark = newcomer.Count();
        for (std::uint16_t code : codes)
            newcomer.Send(MSG_IOCTRL, ObjectId::APP_PONTE_STATUS, code, {kNewcomer});
        newcomer.Send(MSG_IOCTRL, ObjectId::APP_PABX_STATUS, IoCtrl::IOCTRL_STATE, {135});
        return StateAnswered(newcomer, mark);
    };

    Router* drivers = DrvLoader::Instance()->ClientRouter();
    ASSERT_NE(drivers, nullptr);
    {
        HostGate gate(*drivers);
        ASSERT_TRUE(gate.Close());
        sim.Skip();
        EXPECT_TRUE(registerAndAsk({IoCtrl::IOCTRL_APP_REGISTER}));
        EXPECT_FALSE(sim.WaitFor("\"ev\": \"register\", \"ids\": \\[10151\\]", kWait).empty());
        EXPECT_FALSE(sim.WaitFor("\"ev\": \"data\".*\"origin\": 10151", kWait).empty());
        // The id given back and taken again by a new application, still behind the gate.
        EXPECT_TRUE(registerAndAsk({IoCtrl::IOCTRL_APP_UNREGISTER, IoCtrl::IOCTRL_APP_REGISTER}));
        EXPECT_EQ(sim.Count("\"not_sent\""), 0U);
    }

    // The held registrations go their way: the status application has taken them once it
    // answers, the server once it answers, and the client once it answers a ping.
    std::size_t mark = stack.app->Count();
    stack.app->Send(MSG_IOCTRL, ObjectId::APP_PONTE_STATUS, IoCtrl::GET_APP_TO_REGISTER, {});
    EXPECT_GE(stack.app->WaitFor(
                  [](const Seen& s) {
                      return s.origin == ObjectId::APP_PONTE_STATUS &&
                             s.code == (IoCtrl::GET_APP_TO_REGISTER | 0x8000) &&
                             s.data == Words{1, 10150, 10151};
                  },
                  mark),
              0);
    EXPECT_TRUE(ServerAnswers(stack, IoCtrl::IOCTRL_STATE, Trap::STATE_RUNNING));
    mark = stack.app->Count();
    stack.app->Send(MSG_PING, client, OtherCode::PING, {});
    EXPECT_GE(stack.app->WaitFor(
                  [&](const Seen& s) {
                      return s.kind == MSG_PING && s.origin == client &&
                             s.code == OtherCode::PING_ANSWER;
                  },
                  mark),
              0);
    EXPECT_EQ(sim.Count("\"ev\": \"register\", \"ids\": \\[10151\\]"), 2U);
    EXPECT_EQ(sim.Count("\"ev\": \"unregister\", \"ids\": \\[10151\\]"), 1U);
    EXPECT_TRUE(registerAndAsk({}));
    EXPECT_EQ(sim.Count("\"not_sent\""), 0U);
}

// After a new login the exchange knows no console id until the status application's list is on
// the link. A request that comes meanwhile (the status application far behind) waits for that
// list and then goes, so its answer comes back.
TEST_F(BridgeRegistration, RequestsDuringALoginWaitUntilTheIdsAreRegistered) {
    // The login is lost and the new client's first attempts are refused, so that the status
    // application can be held before a login is accepted.
    ASSERT_TRUE(sim.CommandAndWait(R"({"cmd": "bridge", "refuse_all": true})"));
    ASSERT_TRUE(sim.CommandAndWait(R"({"cmd": "reconnect"})"));
    ASSERT_FALSE(sim.WaitFor("\"ev\": \"login\", \"ok\": false", kWait).empty());
    Router* drivers = DrvLoader::Instance()->ClientRouter();
    ASSERT_NE(drivers, nullptr);
    Router probeHost("Rtr:Marker");
    probeHost.Start();
    Probe marker(10152, probeHost);
    {
        HostGate gate(*drivers);
        ASSERT_TRUE(gate.Close());
        ASSERT_TRUE(sim.CommandAndWait(R"({"cmd": "bridge", "refuse_all": false})"));
        ASSERT_FALSE(sim.WaitFor("\"ev\": \"login\", \"ok\": true", kWait).empty());
        // FRM_CONNECT follows the client's own note that it is logged in.
        ASSERT_FALSE(sim.WaitFor("\"ev\": \"connect\"", kWait).empty());
        const std::size_t mark = stack.app->Count();
        const std::size_t sent = sim.Count("\"ev\": \"data\".*\"origin\": 10150");
        stack.app->Send(MSG_IOCTRL, ObjectId::APP_PABX_STATUS, IoCtrl::IOCTRL_STATE, {135});
        // A registration going by reaches the link at once: the client has handled the request
        // before it, and the exchange has not heard of it.
        marker.Send(MSG_IOCTRL, ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_APP_REGISTER, {10152});
        ASSERT_FALSE(sim.WaitFor("\"ev\": \"register\", \"ids\": \\[10152\\]", kWait).empty());
        EXPECT_EQ(sim.Count("\"ev\": \"data\".*\"origin\": 10150"), sent);
        gate.Open();
        EXPECT_FALSE(sim.WaitFor("\"ev\": \"register\", \"ids\": \\[10150\\]", kWait).empty());
        EXPECT_FALSE(sim.WaitFor("\"ev\": \"data\".*\"origin\": 10150", kWait).empty());
        EXPECT_TRUE(StateAnswered(*stack.app, mark));
    }
    EXPECT_TRUE(stack.WaitOnline());
    EXPECT_EQ(sim.Count("\"not_sent\""), 0U);
}

// FRM_DATA shorter than its header, or whose expansion passes the message limit, is dropped
// with a log line; the link goes on.
TEST(BridgeData, ShortAndOversizeFramesAreDroppedAndTheLinkGoesOn) {
    for (int level : {1, 2}) {
        StackOptions o;
        o.link = LinkKind::kTcp;
        o.level = level;
        BridgeStack stack(o);
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(stack.WaitOnline());
        ASSERT_FALSE(stack.Sim().WaitFor("\"ev\": \"register\"", kWait).empty());
        // Seven words: the level-1 header needs eight.
        ASSERT_TRUE(stack.Sim().CommandAndWait(
            R"({"cmd": "raw_data", "data": [1, 2, 3, 4, 6, 135, 10150]})"));
        EXPECT_TRUE(stack.debug.WaitFor("FRM_DATA curto descartado (", kWait)) << level;
        if (level == 2) {
            // 70000 zero words pack into a few kilobytes.
            ASSERT_TRUE(
                stack.Sim().CommandAndWait(R"({"cmd": "raw_data", "data": [0], "repeat": 70000})"));
            EXPECT_TRUE(stack.debug.WaitFor("FRM_DATA expandido maior que o limite", kWait));
        }
        ASSERT_TRUE(stack.Sim().CommandAndWait(R"({"cmd": "to_console", "kind": 6, )"
                                               R"("origin": 101, "dest": 10150, "code": 32771, )"
                                               R"("data": [3]})"));
        EXPECT_GE(stack.app->WaitFor([](const Seen& s) {
            return s.origin == 101 && s.code == 0x8003 && s.data == Words{3};
        }),
                  0)
            << level;
        EXPECT_EQ(stack.app->WaitFor([](const Seen& s) { return s.origin == 135; }, 0, 0ms), -1)
            << "the short frame reached nobody";
    }
}

// The default host of the TCP link with HDLC framing names no host: nothing is connected.
TEST(BridgeSettings, DefaultHostIsNoHost) {
    StackOptions o;
    o.link = LinkKind::kTcpHdlc;
    o.host = "127.0.0.0";
    BridgeStack stack(o);
    ASSERT_TRUE(stack.Ok());
    EXPECT_GE(stack.app->WaitFor([](const Seen& s) {
        return s.kind == MSG_TRAP && s.origin == ObjectId::APP_PONTE_ETHHDLC &&
               s.code == Trap::TRAP_ERROR && s.data == Words{Trap::LINK_ERR_TCP_CONNECT};
    }),
              0);
    EXPECT_TRUE(stack.debug.WaitFor("OpenTcp: nenhum host configurado", kWait));
    EXPECT_EQ(stack.Sim().Count("\"ev\": \"connected\""), 0u);
}

// The password is never written to a log line or a trace file.
TEST(BridgeSettings, PasswordStaysOutOfLogsAndTraces) {
    StackOptions o;
    o.link = LinkKind::kSerial;
    o.consolePassword = "Segredo42";
    o.simPassword = "Segredo42";
    o.traces = true;
    BridgeStack stack(o);
    ASSERT_TRUE(stack.Ok());
    ASSERT_TRUE(stack.WaitOnline());
    stack.app->Send(MSG_IOCTRL, ObjectId::APP_PABX_STATUS, IoCtrl::IOCTRL_STATE, {135});
    ASSERT_GE(stack.app->WaitFor([](const Seen& s) { return s.code == 0x8003; }), 0);
    // The traces are written by tasks of their own: wait until the PABX trace shows the data.
    const std::string log = stack.SiteDir() + "/Log";
    bool traced = false;
    for (int i = 0; i < 200 && !traced; ++i) {
        std::error_code ec;
        for (const auto& f : std::filesystem::recursive_directory_iterator(log, ec)) {
            if (!f.is_regular_file()) continue;
            std::ifstream in(f.path());
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            traced = traced || text.find("Senha Aceita") != std::string::npos;
        }
        if (!traced) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(traced);
    // The link's trace is the console's: an alarm mail's sample is a copy of its hour file.
    std::string sample;
    ASSERT_TRUE(ConsoleTrace::SaveSample(sample));
    {
        std::ifstream in(sample);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("Senha Aceita"), std::string::npos) << sample;
    }
    // As text, and as the hex dump of its first bytes ("Seg").
    for (const char* secret : {"Segredo42", "53 65 67", "536567"}) {
        EXPECT_FALSE(stack.debug.Contains(secret)) << secret;
        std::error_code ec;
        for (const auto& f : std::filesystem::recursive_directory_iterator(log, ec)) {
            if (!f.is_regular_file()) continue;
            std::ifstream in(f.path());
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << f.path();
        }
    }
}

// A change of the serial port's speed after the start restarts the client at the new speed.
TEST(BridgeSettings, SerialSpeedChangeRestartsTheClient) {
    StackOptions o;
    o.link = LinkKind::kSerial;
    BridgeStack stack(o);
    ASSERT_TRUE(stack.Ok());
    ASSERT_TRUE(stack.WaitOnline());
    const std::size_t mark = stack.app->Count();
    stack.Sim().Skip();
    UartSetting setting;
    setting.name = "COM7";
    setting.speed = 38400;
    std::uint16_t words[UartSetting::kWords];
    setting.ToWords(words);
    // A write of the server's block: [app, bloco, n, 0, data..., 0].
    Words request = {ObjectId::APP_PONTE_SERIAL, ParamKey::PARAM_COM_PORT, UartSetting::kWords, 0};
    request.insert(request.end(), words, words + UartSetting::kWords);
    request.push_back(0);
    stack.app->Send(MSG_APLICACAO, ObjectId::APP_PONTE_SERIAL, Apl::APL_WRITE, request);
    EXPECT_FALSE(
        stack.Sim().WaitFor("\"ev\": \"line\", \"baud\": 38400, \"stop_bits\": 2", kWait).empty());
    EXPECT_TRUE(stack.WaitOffline(mark));
    EXPECT_TRUE(stack.WaitOnline(mark));
}

}  // namespace
