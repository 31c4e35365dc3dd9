// What every tool server does, shown on the programmer's: listening, the login, the management
// requests, the client list and its traps, bad frames, limits and the port setting.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "Aplicativos/Interfaces/Prog/ProgServer.h"
#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"
#include "Aplicativos/Interfaces/ToolServer/ToolText.h"
#include "Drivers/Io/LinkBacklog.h"
#include "ToolWorld.h"
#include "Util/LogLimiter.h"
#include "Util/PendingConnections.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/PendingLimits.h"

namespace {

using namespace toolworld;

constexpr std::uint16_t kProg = ObjectId::APP_PROG_SERVER;

std::vector<Account> Accounts() {
    return {{0, "ana", "1234"},
            {1, "traced", "42"},
            {0, "", "0000"},
            {0, "OrvoPabxRemoteTracer", "6092"},
            {0, "ana", "shadowed"}};
}

std::function<bool(const Msg&)> Trap(std::uint16_t origin, std::uint16_t code,
                                     std::uint16_t value) {
    return [=](const Msg& m) {
        return m.kind == MSG_TRAP && m.origin == origin && m.code == code && !m.data.empty() &&
               m.data[0] == value;
    };
}

using test_support::FreePort;

TEST(ToolServer, ServesALoggedInToolAndTellsWhoIsConnected) {
    ToolWorld w;
    FakeApp& manager = w.Fake(ObjectId::APP_MANAGER_SERVER);
    (void)manager;
    auto server = w.Start<ProgServer>(kProg, Accounts());
    ASSERT_TRUE(w.traps.WaitFor(Trap(kProg, Trap::TRAP_STATE, Trap::STATE_STOPPED)));

    auto peer = std::make_unique<ToolPeer>(server->ListenPort());
    ASSERT_TRUE(peer->Connected());
    Words answer;
    ASSERT_TRUE(ToolWorld::Login(*peer, "ana,1234", &answer));
    EXPECT_EQ(answer, (Words{MSG_IOCTRL, 0x8003, 1, 0, 0}));
    ASSERT_TRUE(ToolWorld::WaitClients(*server, 1));
    const std::uint16_t id = server->ClientIds().at(0);
    EXPECT_GE(id, ObjectId::APP_DYNAMIC_FIRST);
    EXPECT_LE(id, ObjectId::APP_DYNAMIC_LAST);

    // The first client: running, the client trap, and the list with the user's 20 bytes.
    EXPECT_TRUE(w.traps.WaitFor(Trap(kProg, Trap::TRAP_STATE, Trap::STATE_RUNNING)));
    EXPECT_TRUE(w.traps.WaitFor(Trap(kProg, Trap::TRAP_PROG_CLIENTS, 1)));
    Msg list;
    ASSERT_TRUE(w.traps.WaitFor(
        [&](const Msg& m) {
            return m.origin == kProg && m.code == Trap::TRAP_CLIENT_LIST && !m.data.empty();
        },
        &list));
    Words expected = {id};
    const Words user = ToolAccount::Words(0, "ana", "");
    expected.insert(expected.end(), user.begin() + 1, user.begin() + 11);
    EXPECT_EQ(list.data, expected);

    // The client registered with 10204 and announced itself to the manager tool server.
    EXPECT_TRUE(w.log.WaitFor([&](const Msg& m) {
        return m.destination == ObjectId::APP_PONTE_STATUS &&
               m.code == IoCtrl::IOCTRL_APP_REGISTER && m.data == Words{id};
    }));
    Msg notice;
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_MANAGER, ObjectId::APP_MANAGER_SERVER, 100), &notice));
    ASSERT_EQ(notice.data.size(), 23u);
    EXPECT_EQ(notice.data[0], id);
    EXPECT_EQ(notice.data[1], kProg);
    EXPECT_EQ(notice.data[2], 1 | ('1' << 8));  // connected, then "127.0.0.1"

    // The state request.
    FakeApp& asker = w.Fake(10998);
    asker.SendIoCtrl(kProg, IoCtrl::IOCTRL_STATE, nullptr, 0);
    Msg st;
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_IOCTRL, 10998, 0x8003), &st));
    EXPECT_EQ(st.data, Words{Trap::STATE_RUNNING});

    // The tool leaves: the client goes, and so do the running state and the client trap.
    w.traps.Clear();
    peer.reset();
    ASSERT_TRUE(ToolWorld::WaitClients(*server, 0));
    EXPECT_TRUE(w.traps.WaitFor([&](const Msg& m) {
        return m.origin == kProg && m.code == Trap::TRAP_CLIENT_LIST && m.data.empty();
    }));
    EXPECT_TRUE(w.traps.WaitFor(Trap(kProg, Trap::TRAP_STATE, Trap::STATE_STOPPED)));
    EXPECT_TRUE(w.traps.WaitFor(Trap(kProg, Trap::TRAP_PROG_CLIENTS, 0)));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_MANAGER, ObjectId::APP_MANAGER_SERVER, 100), &notice));
    EXPECT_EQ(notice.data[2] & 0xFF, 0);
    EXPECT_TRUE(w.log.WaitFor([&](const Msg& m) {
        return m.code == IoCtrl::IOCTRL_APP_UNREGISTER && m.data == Words{id};
    }));
}

TEST(ToolServer, LoginRules) {
    ToolWorld w;
    auto server = w.Start<ProgServer>(kProg, Accounts());
    struct Case {
        const char* text;
        std::uint16_t code;
        std::uint16_t status;  // 1 accepted, 2 refused, 0 not a login
        const char* why;
    } cases[] = {
        {"ana,1234", 3, 1, "account and password"},
        {"ana,shadowed", 3, 2, "only the first account of a user decides"},
        {"ana,12345", 3, 2, "wrong password"},
        {"ana,123", 3, 2, "password too short"},
        {"Ana,1234", 3, 2, "users are case-sensitive"},
        {"bob,1234", 3, 2, "no such user"},
        {"an-a,1234", 3, 2, "a user character that is no letter or digit"},
        {"an a,1234", 3, 2, "a blank in the user"},
        {"ana1234", 3, 2, "no comma"},
        {",0000", 3, 1, "the empty user matches the account with the empty user"},
        {",1234", 3, 2, "the empty user with another password"},
        {"OrvoPabxRemoteTracer,6092", 3, 1, "a user of exactly 20 characters"},
        {"OrvoPabxRemoteTracerX,6092", 3, 2, "a user of 21 characters"},
        {"ana,1234567890", 3, 2, "a password longer than a record holds"},
        {"ana,1234", 4, 0, "not a login frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ToolPeer peer(server->ListenPort());
        Words frame = ToolPeer::LoginFrame(c.text, MSG_IOCTRL, c.code);
        frame[2] = 0x4321;
        ASSERT_TRUE(peer.Send(frame));
        Words answer;
        ASSERT_TRUE(peer.Read(answer));
        EXPECT_EQ(answer, (Words{MSG_IOCTRL, static_cast<std::uint16_t>(c.code | 0x8000), c.status,
                                 0x4321, 0}));
        if (c.status == 1) {
            Words link;
            EXPECT_TRUE(peer.ReadUntil(MSG_TRAP, Trap::TRAP_CONNECT, link));
            EXPECT_EQ(link, (Words{MSG_TRAP, Trap::TRAP_CONNECT, 10200, 1, 1}));
        } else {
            EXPECT_TRUE(peer.WaitClosed());
        }
        if (c.status == 2) {
            const auto text = ToolText::Pack(ProgServer::kLoginRefusedText);
            EXPECT_TRUE(w.traps.WaitFor([&](const Msg& m) {
                return m.origin == kProg && m.code == Trap::TRAP_ERROR &&
                       m.data == Words(text.begin(), text.end());
            }));
        }
    }
    // Every refused client is gone; the accepted ones stay until their tools leave.
    EXPECT_TRUE(ToolWorld::WaitClients(*server, 0));
}

TEST(ToolServer, NothingIsServedBeforeTheLogin) {
    ToolWorld w;
    w.Fake(ObjectId::APP_PABX_PROG);
    ToolServer::SetLoginTimeout(400);
    auto server = w.Start<ProgServer>(kProg, Accounts());

    // A programming frame in place of the login: answered "not a login" and closed.
    {
        ToolPeer peer(server->ListenPort());
        ASSERT_TRUE(peer.Send({MSG_APLICACAO, 4, 1, 2, 0}));
        Words answer;
        ASSERT_TRUE(peer.Read(answer));
        EXPECT_EQ(answer, (Words{MSG_IOCTRL, 0x8004, 0, 1, 0}));
        EXPECT_TRUE(peer.WaitClosed());
    }
    // A tool that says nothing hears nothing (not even the link state) and is closed.
    {
        ToolPeer peer(server->ListenPort());
        ASSERT_TRUE(ToolWorld::WaitWaiting(*server, 1));
        EXPECT_EQ(server->ClientCount(), 0u);
        ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_STATUS, 0, Trap::TRAP_CONNECT, {1});
        Words any;
        EXPECT_FALSE(peer.Read(any, 200ms));
        EXPECT_TRUE(peer.WaitClosed());
        EXPECT_TRUE(ToolWorld::WaitWaiting(*server, 0));
    }
    ToolServer::SetLoginTimeout(ToolServer::kLoginTimeoutMs);
    EXPECT_EQ(w.log.Count(Is(MSG_EXTRA, ObjectId::APP_PABX_PROG, 78)), 0u);
}

TEST(ToolServer, BadFramesAreDroppedWithoutHarmingOtherClients) {
    ToolWorld w;
    w.Fake(ObjectId::APP_PABX_PROG);
    auto server = w.Start<ProgServer>(kProg, Accounts());
    ToolPeer a(server->ListenPort());
    ToolPeer b(server->ListenPort());
    ASSERT_TRUE(ToolWorld::Login(a, "ana,1234"));
    ASSERT_TRUE(ToolWorld::Login(b, "ana,1234"));
    DebugCapture capture;

    // An announced payload above the programmer's 32768 bytes, with some of it.
    std::vector<std::uint8_t> big = {0x01, 0x02, 0x55, 0x01, 0x90};  // length 0x9001
    big.insert(big.end(), 2000, 0);
    ASSERT_TRUE(a.SendBytes(big));
    EXPECT_TRUE(capture.WaitFor("Tamanho do buffer excedido", kWait));
    EXPECT_TRUE(capture.Contains("ProgClient: 2 bytes fora de quadro descartados"));
    // B is served meanwhile, and A again once a good frame comes.
    ASSERT_TRUE(b.Send({MSG_APLICACAO, 4, 7, 8, 0}));
    Msg m;
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_PROG, 78), &m));
    EXPECT_EQ(m.data, (Words{7, 8, 4, 0, 0, 0, 0xFFFF}));
    // A count word beyond the words received is cut to them (two words here).
    ASSERT_TRUE(a.Send({MSG_APLICACAO, 5, 7, 8, 100, 11, 22}));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_PROG, 78), &m));
    EXPECT_EQ(m.data, (Words{7, 8, 5, 2, 11, 22, 0xFFFF}));
    EXPECT_TRUE(capture.Contains("ProgClient::SizeVerifyAndCorrect"));
    // The rest of the dropped payload was skipped up to that frame's start byte.
    EXPECT_TRUE(capture.Contains("ProgClient: 2000 bytes fora de quadro descartados"));
    // A frame of one byte and a frame of length 0 are harmless.
    ASSERT_TRUE(a.SendBytes({0x55, 0, 0, 0x55, 1, 0, 3}));
    ASSERT_TRUE(a.Send({MSG_APLICACAO, 4, 1, 2, 0}));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_PROG, 78), &m));
    EXPECT_EQ(m.data, (Words{1, 2, 4, 0, 0, 0, 0xFFFF}));
    EXPECT_EQ(server->ClientCount(), 2u);
}

TEST(ToolServer, ToolsAddressNeitherEverybodyNorTheShutdown) {
    ToolWorld w;
    w.Fake(ObjectId::APP_XMLRPC);
    auto server = w.Start<ProgServer>(kProg, Accounts());
    ToolPeer peer(server->ListenPort());
    ASSERT_TRUE(ToolWorld::Login(peer, "ana,1234"));
    ASSERT_TRUE(peer.Send({MSG_IOCTRL, IoCtrl::IOCTRL_SHUTDOWN, 0, 0}));
    ASSERT_TRUE(peer.Send({MSG_IOCTRL, IoCtrl::IOCTRL_SHUTDOWN, ObjectId::APP_XMLRPC, 0}));
    ASSERT_TRUE(peer.Send({MSG_IOCTRL, IoCtrl::IOCTRL_STATE, ObjectId::APP_XMLRPC, 0}));
    Msg m;
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_IOCTRL, ObjectId::APP_XMLRPC, IoCtrl::IOCTRL_STATE), &m));
    EXPECT_EQ(w.log.Count([](const Msg& x) { return x.code == IoCtrl::IOCTRL_SHUTDOWN; }), 0u);
}

TEST(ToolServer, OnlyLoggedInToolsTakeTheServersPlaces) {
    ToolWorld w;
    auto server = w.Start<ProgServer>(kProg, Accounts());
    // Connections waiting for their login take none of the places.
    std::vector<std::unique_ptr<ToolPeer>> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.push_back(std::make_unique<ToolPeer>(server->ListenPort()));
    std::vector<std::unique_ptr<ToolPeer>> tools;
    for (std::size_t i = 0; i < ToolServer::kMaxClients; ++i) {
        tools.push_back(std::make_unique<ToolPeer>(server->ListenPort()));
        ASSERT_TRUE(ToolWorld::Login(*tools.back(), "ana,1234")) << i;
    }
    EXPECT_EQ(server->SlotsTaken(), ToolServer::kMaxClients);
    // Every place is taken: a waiting connection's right login is refused, without a hold.
    Words answer;
    ASSERT_TRUE(waiting[0]->Send(ToolPeer::LoginFrame("ana,1234")));
    ASSERT_TRUE(waiting[0]->ReadUntil(MSG_IOCTRL, 0x8003, answer));
    EXPECT_EQ(answer.at(2), 2);
    EXPECT_TRUE(waiting[0]->WaitClosed());
    EXPECT_EQ(w.traps.Count(TrapOf(kProg, Trap::TRAP_ERROR)), 0u);
    // One leaves: there is room again.
    tools.pop_back();
    ASSERT_TRUE(ToolWorld::WaitClients(*server, ToolServer::kMaxClients - 1));
    EXPECT_TRUE(ToolWorld::Login(*waiting[1], "ana,1234"));
    EXPECT_EQ(server->SlotsTaken(), ToolServer::kMaxClients);
}

// The exchange link's send queue past its bound, for as long as the object lives.
class LinkQueueFull {
public:
    LinkQueueFull() { LinkBacklog::Shared().Queued(LinkBacklog::kMaxQueuedBytes); }
    ~LinkQueueFull() { Drain(); }
    void Drain() {
        if (full_) LinkBacklog::Shared().Dequeued(1, LinkBacklog::kMaxQueuedBytes);
        full_ = false;
    }

private:
    bool full_ = true;
};

bool WaitReadersWaiting(int n) {
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (LinkBacklog::Shared().Waiting() != n) {
        if (std::chrono::steady_clock::now() > end) return false;
        Task::Sleep(2);
    }
    return true;
}

TEST(ToolServer, LoggedInToolsAreReadOnlyAsFastAsTheExchangeLinkCarriesAndLoseNothing) {
    ToolWorld w;
    w.Fake(ObjectId::APP_PABX_PROG);
    auto server = w.Start<ProgServer>(kProg, Accounts());
    ToolPeer first(server->ListenPort());
    ToolPeer second(server->ListenPort());
    ASSERT_TRUE(ToolWorld::Login(first, "ana,1234"));
    ASSERT_TRUE(ToolWorld::Login(second, "ana,1234"));
    auto fromTool = [](std::uint16_t tool) {
        return [tool](const Msg& m) {
            return m.destination == ObjectId::APP_PABX_PROG &&
                   m.code == OtherCode::PROG_MEM_REQUEST && m.data.size() > 1 && m.data[0] == tool;
        };
    };
    constexpr std::uint16_t kFrames = 300;
    {
        LinkQueueFull full;
        for (std::uint16_t i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(first.Send({3, 4, 1, i, 0}));
            ASSERT_TRUE(second.Send({3, 4, 2, i, 0}));
        }
        // Each reader holds its first frame: nothing went toward the exchange.
        ASSERT_TRUE(WaitReadersWaiting(2));
        EXPECT_EQ(w.log.Count(fromTool(1)) + w.log.Count(fromTool(2)), 0u);
        full.Drain();
    }
    for (const std::uint16_t tool : {1, 2}) {
        for (std::uint16_t i = 0; i < kFrames; ++i) {
            Msg m;
            ASSERT_TRUE(w.log.WaitFor(fromTool(tool), &m)) << tool << " " << i;
            EXPECT_EQ(m.data[1], i) << "in the order sent";
        }
    }
    EXPECT_EQ(LinkBacklog::Shared().Waiting(), 0);
}

TEST(ToolServer, AToolThatDoesNotReadIsCutOffWhileTheOtherOnItsRouterGoesOn) {
    ToolWorld w;
    DebugCapture debug;
    auto server = w.Start<ProgServer>(kProg, Accounts());
    // A small bound, and a send time-out that does not run out here: only the bound cuts off.
    constexpr std::size_t kBound = 64 * 1024;
    server->SetClientOutputBounds(kBound, 4 * 1024, 600000);
    ToolPeer stalled(server->ListenPort(), 4 * 1024);
    ASSERT_TRUE(ToolWorld::Login(stalled, "ana,1234"));
    ToolPeer reader(server->ListenPort());
    ASSERT_TRUE(ToolWorld::Login(reader, "ana,1234"));
    const auto ids = server->ClientIds();  // newest first
    ASSERT_EQ(ids.size(), 2u);
    const std::uint16_t readerId = ids[0];
    const std::uint16_t stalledId = ids[1];
    ToolClient* stalledClient = server->FindClient(stalledId);
    ASSERT_NE(stalledClient, nullptr);

    // Both clients live on the servers' router: frames for the stalled tool (200 words each),
    // and between every ten of them a numbered frame for the other tool, which reads it.
    FakeApp& app = w.Fake(10998);
    const Words big(200, 0xABCD);
    std::uint16_t ping = 0;
    auto pingReader = [&] {
        ++ping;
        app.SendIoCtrl(readerId, 51, &ping, 1);
        Words frame;
        return reader.ReadUntil(MSG_IOCTRL, 51, frame) && frame.size() == 5 && frame[4] == ping;
    };
    // Until the stalled tool's socket is full and its writer waits on it, with bytes queued
    // behind: every frame for the other tool arrives meanwhile, in turn.
    constexpr std::size_t kQueued = 16 * 1024;
    while (stalledClient->Output().QueuedBytes() < kQueued) {
        ASSERT_LT(ping, 2000) << "the stalled tool's writer never waited";
        for (int i = 0; i < 10; ++i)
            app.SendIoCtrl(stalledId, 50, big.data(), static_cast<std::uint16_t>(big.size()));
        ASSERT_TRUE(pingReader()) << "frame " << ping << " for the reading tool";
    }
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(pingReader()) << "frame " << ping << " while the other tool's writer waits";
    EXPECT_GT(stalledClient->Output().QueuedBytes(), 0u);
    EXPECT_EQ(server->ClientIds().size(), 2u);

    // Past its bound the stalled tool is cut off, with a line naming it; the other goes on.
    const std::string named = "ProgClient " + std::to_string(stalledId) + " 127.0.0.1:";
    while (!debug.Contains(named)) {
        ASSERT_LT(ping, 4000) << "the stalled tool was never cut off";
        for (int i = 0; i < 10; ++i)
            app.SendIoCtrl(stalledId, 50, big.data(), static_cast<std::uint16_t>(big.size()));
        ASSERT_TRUE(pingReader()) << "frame " << ping << " while the other tool's queue grows";
    }
    // Said at the default level, with the tool's user.
    const auto printed = debug.PrintedLines();
    EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [&](const std::string& line) {
        return line.rfind(named, 0) == 0 &&
               line.find(
                   ": fila de saída passou de 65536 octetos, cliente desconectado "
                   "(usuário ana)") != std::string::npos;
    })) << debug.Contains(named);
    EXPECT_TRUE(stalled.WaitClosed());
    EXPECT_TRUE(ToolWorld::WaitClientIds(*server, 1));
    EXPECT_EQ(server->ClientIds().at(0), readerId);
    EXPECT_TRUE(pingReader());
}

TEST(ToolServer, DisconnectRequestRemovesThatClientOnly) {
    ToolWorld w;
    auto server = w.Start<ProgServer>(kProg, Accounts());
    ToolPeer a(server->ListenPort());
    ASSERT_TRUE(ToolWorld::Login(a, "ana,1234"));
    ToolPeer b(server->ListenPort());
    ASSERT_TRUE(ToolWorld::Login(b, "ana,1234"));
    const auto ids = server->ClientIds();  // newest first
    ASSERT_EQ(ids.size(), 2u);
    FakeApp& admin = w.Fake(10998);
    admin.SendIoCtrlValue(kProg, IoCtrl::IOCTRL_DISCONNECT, ids[1]);
    Msg m;
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_IOCTRL, 10998, 0x8008), &m));
    EXPECT_EQ(m.data, Words{ToolServer::kRemoved});
    EXPECT_TRUE(a.WaitClosed());
    admin.SendIoCtrlValue(kProg, IoCtrl::IOCTRL_DISCONNECT, ids[1]);
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_IOCTRL, 10998, 0x8008), &m));
    EXPECT_EQ(m.data, Words{ToolServer::kNoSuchClient});
    admin.SendIoCtrl(kProg, IoCtrl::IOCTRL_LIST_CLIENTS, nullptr, 0);
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_IOCTRL, 10998, 0x8007), &m));
    EXPECT_EQ(m.data, Words{1});
    admin.SendIoCtrl(kProg, 99, nullptr, 0);
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_IOCTRL, 10998, 0x8063), &m));
    EXPECT_EQ(m.data, Words{0});
    // B is still served.
    ASSERT_TRUE(b.Send({MSG_IOCTRL, IoCtrl::IOCTRL_STATE, kProg, 0}));
    Words answer;
    ASSERT_TRUE(b.ReadUntil(MSG_IOCTRL, 0x8003, answer));
    EXPECT_EQ(answer, (Words{MSG_IOCTRL, 0x8003, Trap::STATE_RUNNING, kProg, 0}));
}

TEST(ToolServer, AnIdComesBackOnlyOnceItsClientIsGone) {
    ToolWorld w;
    auto server = w.Start<ProgServer>(kProg, Accounts());
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(ToolWorld::WaitClients(*server, 0));
        // A refused login never had an id.
        {
            ToolPeer bad(server->ListenPort());
            ASSERT_TRUE(bad.Send(ToolPeer::LoginFrame("ana,0")));
            EXPECT_TRUE(bad.WaitClosed());
            EXPECT_EQ(server->ClientCount(), 0u);
        }
        std::uint16_t goneId = 0;
        {
            ToolPeer gone(server->ListenPort());
            ASSERT_TRUE(ToolWorld::Login(gone, "ana,1234"));
            ASSERT_TRUE(ToolWorld::WaitClientIds(*server, 1));
            goneId = server->ClientIds().at(0);
        }
        ASSERT_TRUE(ToolWorld::WaitClients(*server, 0));
        ToolPeer good(server->ListenPort());
        ASSERT_TRUE(ToolWorld::Login(good, "ana,1234"));
        ASSERT_TRUE(ToolWorld::WaitClientIds(*server, 1));
        EXPECT_EQ(server->ClientIds().at(0), goneId) << "round " << round;
        // No late request of the client gone removes the new one: any such request went to the
        // server's host before that client was gone, so it is handled before this request of
        // the new one, which must still be answered.
        ASSERT_TRUE(good.Send({MSG_IOCTRL, IoCtrl::IOCTRL_STATE, kProg, 0}));
        Words answer;
        EXPECT_TRUE(good.ReadUntil(MSG_IOCTRL, 0x8003, answer));
    }
}

TEST(ToolServer, ListensAgainWhenItsPortChanges) {
    ToolWorld w;
    auto server = w.Start<ProgServer>(kProg, Accounts());
    const std::uint16_t old = server->ListenPort();
    ToolPeer stays(old);
    ASSERT_TRUE(ToolWorld::Login(stays, "ana,1234"));
    const std::uint16_t port = FreePort();
    ToolWorld::SetBlock(kProg, ParamKey::PARAM_PORTA, {port});
    ASSERT_TRUE(ToolWorld::WaitListening(*server, old));
    EXPECT_EQ(server->ListenPort(), port);
    ToolPeer fresh(port);
    EXPECT_TRUE(ToolWorld::Login(fresh, "ana,1234"));
    ToolPeer refused(old);
    EXPECT_FALSE(refused.Connected());
    // The tool that came on the old port is still served.
    ASSERT_TRUE(stays.Send({MSG_IOCTRL, IoCtrl::IOCTRL_STATE, kProg, 0}));
    Words answer;
    EXPECT_TRUE(stays.ReadUntil(MSG_IOCTRL, 0x8003, answer));
}

TEST(ToolServer, TracedLoginsKeepNoPassword) {
    ToolWorld w;
    auto server = w.Start<ProgServer>(kProg, Accounts());
    // The trace directory is <log>/Programador/traced; its file holds the login masked. Entries
    // still queued when a trace ends are not written: the tool stays until they are.
    const std::filesystem::path dir = std::filesystem::path(w.Dir()) / "Log/Programador/traced";
    std::string text;
    {
        ToolPeer peer(server->ListenPort());
        DebugCapture capture;
        ASSERT_TRUE(ToolWorld::Login(peer, "traced,42"));
        ASSERT_TRUE(peer.Send({MSG_IOCTRL, IoCtrl::IOCTRL_STATE, kProg, 0}));
        Words answer;
        ASSERT_TRUE(peer.ReadUntil(MSG_IOCTRL, 0x8003, answer));
        for (const std::string& line : capture.Lines())
            EXPECT_EQ(line.find(",42"), std::string::npos);
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < end && text.find("O 55") == std::string::npos) {
            text.clear();
            if (std::filesystem::is_directory(dir)) {
                for (const auto& f : std::filesystem::directory_iterator(dir)) {
                    std::ifstream in(f.path());
                    std::stringstream ss;
                    ss << in.rdbuf();
                    text += ss.str();
                }
            }
            Task::Sleep(20);
        }
    }
    ASSERT_TRUE(ToolWorld::WaitClients(*server, 0));
    EXPECT_NE(text.find("PROGRAMADOR"), std::string::npos);
    EXPECT_NE(text.find("Login Aceito"), std::string::npos);
    // "traced," then a mask of eight characters, which does not tell that the password has two,
    // and no more: 2C 00 (2A 00) x 8.
    std::string masked = "2C 00";
    for (int i = 0; i < 8; ++i)
        masked += " 2A 00";
    EXPECT_NE(text.find(masked), std::string::npos) << text;
    EXPECT_EQ(text.find(masked + " 2A 00"), std::string::npos) << text;
    EXPECT_EQ(text.find("2C 00 34 00 32 00"), std::string::npos) << text;
}

}  // namespace

namespace {

using namespace toolworld;

// The clock of the login holds, moved by the test instead of sleeping.
std::atomic<double> g_clock{1000.0};
double TestClock() {
    return g_clock.load();
}

TEST(ToolServerLoginHoldOff, RefusedLoginsHoldTheAddressWhateverTheNameAndAKnownUserApart) {
    ToolWorld w;
    DebugCapture debug;
    auto server =
        w.Start<ProgServer>(ObjectId::APP_PROG_SERVER, {{0, "ana", "1234"}, {0, "eva", "5678"}});
    ToolServer::SetLoginHoldOff(1.0, 4.0);
    g_clock.store(1000.0);
    ToolServer::SetLoginClock(&TestClock);

    // One login on a new connection: the status of its answer (the connection of a refused one
    // is closed).
    auto login = [&](const char* text) -> int {
        ToolPeer peer(server->ListenPort());
        if (!peer.Send(ToolPeer::LoginFrame(text))) return -1;
        Words answer;
        if (!peer.ReadUntil(MSG_IOCTRL, 0x8003, answer) || answer.size() < 3) return -1;
        if (answer[2] != ToolClient::kLoginAccepted) {
            EXPECT_TRUE(peer.WaitClosed());
        }
        return answer[2];
    };
    const struct Step {
        double advance;  // seconds the clock moves first
        const char* text;
        int status;
        const char* why;
    } steps[] = {
        {0, "eva,5678", 1, "eva logs in: known at this address from now on"},
        {0, "ana,0000", 2, "a wrong password of a user not known here: the address is held 1 s"},
        {0, "ana,1234", 3, "the right password while held: refused unchecked, status held"},
        {0, "bob,1234", 3, "another name not known here changes nothing: the address is held"},
        {0, "eva,5678", 1, "a user that logged in here before has its own hold, and gets in"},
        {0.9, "ana,1234", 3, "still held just before the second is over"},
        {0.2, "ana,9999", 2, "the hold is over: checked, refused again, held 2 s"},
        {1.5, "zed,1234", 3, "the second hold is twice as long, whatever the name"},
        {0.6, "ana,0001", 2, "refused a third time: held 4 s"},
        {3.9, "ana,1234", 3, "still held"},
        {0.2, "ana,0002", 2, "a fourth: the hold stays at its bound of 4 s"},
        {3.9, "ana,1234", 3, "at the bound, still held"},
        {0.2, "ana,1234", 1, "the hold is over: the right password is accepted, ana known here"},
        {0, "ana,0000", 2, "ana now has a hold of her own: held 1 s, not 8"},
        {0, "eva,5678", 1, "which does not hold eva"},
        {1.1, "ana,1234", 1, "so one second later it may log in"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        g_clock.store(g_clock.load() + s.advance);
        EXPECT_EQ(login(s.text), s.status);
    }
    for (const char* line :
         {"ProgTcpServer: login recusado de 127.0.0.1: senha errada (limite: espera por endereço, "
          "1 s)",
          "ProgTcpServer: login recusado de 127.0.0.1: senha errada (limite: espera por endereço, "
          "2 s)",
          "ProgTcpServer: login recusado de 127.0.0.1: senha errada (limite: espera por endereço, "
          "4 s)",
          "ProgTcpServer: login recusado de 127.0.0.1: senha errada (limite: espera por endereço "
          "e usuário, 1 s)"})
        EXPECT_TRUE(debug.Contains(line)) << line;
    EXPECT_TRUE(debug.Contains("recusado sem verificar"));
    for (const std::string& line : debug.Lines()) {
        EXPECT_EQ(line.find("1234"), std::string::npos) << "no password in a log line: " << line;
    }
}

TEST(ToolServerLoginHoldOff, AConnectionThatDoesNotLogInIsClosedAndALoggedInToolStays) {
    ToolWorld w;
    ToolServer::SetLoginTimeout(300);
    auto server = w.Start<ProgServer>(ObjectId::APP_PROG_SERVER, {{0, "ana", "1234"}});
    ToolPeer silent(server->ListenPort());
    ToolPeer tool(server->ListenPort());
    ASSERT_TRUE(ToolWorld::Login(tool, "ana,1234"));
    EXPECT_TRUE(silent.WaitClosed());
    ASSERT_TRUE(ToolWorld::WaitClients(*server, 1));
    // Well past its login time the logged-in tool is still served: it connected after the
    // silent one, whose login time is over, and stays quiet for twice that time more.
    EXPECT_TRUE(tool.Quiet(600ms));
    ASSERT_TRUE(tool.Send({MSG_IOCTRL, IoCtrl::IOCTRL_STATE, ObjectId::APP_PROG_SERVER, 0}));
    Words state;
    EXPECT_TRUE(tool.ReadUntil(MSG_IOCTRL, 0x8003, state));
    EXPECT_EQ(server->ClientCount(), 1u);
    // The default: ten seconds.
    EXPECT_EQ(ToolServer::kLoginTimeoutMs, 10000u);
}

}  // namespace

namespace {

using namespace toolworld;

// The clock of the repeated-line counts, moved by the test instead of sleeping.
std::atomic<double> g_logClock{5000.0};
double LogClock() {
    return g_logClock.load();
}

// However many connections come and go or are closed for newcomers, the log grows by a bounded
// number of lines: a connection's own life is not logged, and an eviction is written once, then
// counted.
TEST(ToolServerLog, ThousandsOfConnectionsClosedForNewcomersWriteABoundedNumberOfLines) {
    constexpr int kShortConnections = 300;
    constexpr std::size_t kPlaces = 8;
    // Kept open until the end, so that each takes a place (none is freed by a peer's close).
    constexpr int kEvicted = 200;
    constexpr std::size_t kMaxLines = 20;
    ToolWorld w;
    LogLimiter::SetSharedClock(&LogClock);
    PendingLimits limits(kPlaces, kPlaces);
    auto server = w.Start<ProgServer>(ObjectId::APP_PROG_SERVER, {{0, "ana", "1234"}});
    const std::uint16_t port = server->ListenPort();
    DebugCapture capture;

    // Connections that close without a login: an accept and a close each, and no line.
    for (int i = 0; i < kShortConnections; ++i) {
        ToolPeer peer(port);
        ASSERT_TRUE(peer.Connected());
    }
    // Waiting connections fill every place, so every further one takes the place of the oldest
    // of its address, which is closed.
    std::vector<std::unique_ptr<ToolPeer>> waiting;
    for (std::size_t i = 0; i < kPlaces + kEvicted; ++i) {
        waiting.push_back(std::make_unique<ToolPeer>(port));
        ASSERT_TRUE(waiting.back()->Connected());
    }
    // Counted, not timed: the front has taken every one of them (the short ones that were still
    // queued may have taken places too, and given them).
    ASSERT_TRUE(ToolWorld::WaitUntil([&] {
        return server->Front().ClosedForNewcomers() >= static_cast<std::uint64_t>(kEvicted);
    })) << server->Front().ClosedForNewcomers();
    ASSERT_TRUE(ToolWorld::WaitWaiting(*server, kPlaces));
    // A tool logs in: it takes the place of the oldest waiting one.
    ToolPeer tool(port);
    ASSERT_TRUE(ToolWorld::Login(tool, "ana,1234"));
    ASSERT_TRUE(ToolWorld::WaitClients(*server, 1));
    EXPECT_EQ(server->ClientIds().size(), 1u);

    // Counted as printed without debug output.
    const std::vector<std::string> lines = capture.PrintedLines();
    EXPECT_LE(lines.size(), kMaxLines) << lines.front() << " ... " << lines.back();
    // A minute later the evictions are counted in one line.
    g_logClock.store(g_logClock.load() + LogLimiter::kPeriodSeconds);
    LogLimiter::Shared().Flush();
    EXPECT_TRUE(capture.Contains("(limite: por endereço, 8) (repetida "))
        << ::testing::PrintToString(capture.PrintedLines());
    EXPECT_LE(capture.PrintedLines().size(), 2 * kMaxLines);
    LogLimiter::SetSharedClock(nullptr);
}

// A login refused unchecked while its address is held off raises no error of its own: only the
// refusal that started the hold is published (and mailed as an alarm).
TEST(ToolServerLoginHoldOff, OnlyACheckedRefusalPublishesTheLoginError) {
    ToolWorld w;
    auto server = w.Start<ProgServer>(ObjectId::APP_PROG_SERVER, {{0, "ana", "1234"}});
    ToolServer::SetLoginHoldOff(1.0, 1.0);
    g_clock.store(2000.0);
    ToolServer::SetLoginClock(&TestClock);
    auto refused = [&](const char* text, std::uint16_t status = ToolClient::kLoginRefused) {
        ToolPeer peer(server->ListenPort());
        Words answer;
        return peer.Send(ToolPeer::LoginFrame(text)) &&
               peer.ReadUntil(MSG_IOCTRL, 0x8003, answer) && answer.size() >= 3 &&
               answer[2] == status && peer.WaitClosed();
    };
    const auto error = TrapOf(ObjectId::APP_PROG_SERVER, Trap::TRAP_ERROR);
    ASSERT_TRUE(refused("ana,0000"));
    ASSERT_TRUE(w.traps.WaitFor(error));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(refused("ana,1234", ToolClient::kLoginHeld));
    // The hold ends: the next wrong password is checked and published; by then any error of the
    // held logins would have come before it.
    g_clock.store(g_clock.load() + 1.5);
    ASSERT_TRUE(refused("ana,0001"));
    ASSERT_TRUE(w.traps.WaitFor(error));
    EXPECT_EQ(w.traps.Count(error), 0u);
    ToolServer::SetLoginClock(nullptr);
}

}  // namespace
