// What each tool family does after the login: the programmer's requests and answers, the system
// tester's extra and CTI messages, the manager tool's relay and parameter requests, the E1
// monitor's id mapping and link-up polling, the remote tracer's trace stream and the billing
// tickets and password.

#include <gtest/gtest.h>

#include <algorithm>

#include "Aplicativos/Interfaces/Bilhetagem/BilhetServer.h"
#include "Aplicativos/Interfaces/ManagerClientNotice.h"
#include "Aplicativos/Interfaces/MonitorE1/MonitorE1Server.h"
#include "Aplicativos/Interfaces/OrvoManager/OrvoManagerServer.h"
#include "Aplicativos/Interfaces/PabxRemoteTracer/PabxRemoteTracerServer.h"
#include "Aplicativos/Interfaces/Prog/ProgServer.h"
#include "Aplicativos/Interfaces/SystemTester/SystemTesterServer.h"
#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFront.h"
#include "Aplicativos/Interfaces/ToolServer/ToolText.h"
#include "ToolWorld.h"
#include "support/DebugCapture.h"

namespace {

using namespace toolworld;

constexpr std::uint16_t kExtraWord = 0xFFFF;

std::vector<Account> Accounts(const std::string& user) {
    return {{0, user, "1234"}};
}

std::string Login(const std::string& user) {
    return user + ",1234";
}

// A second login while a tool holds the server's one place: refused, and its connection closed.
void SecondLoginIsRefused(std::uint16_t port, const std::string& login) {
    ToolPeer second(port);
    ASSERT_TRUE(second.Send(ToolPeer::LoginFrame(login)));
    Words answer;
    ASSERT_TRUE(second.ReadUntil(MSG_IOCTRL, 0x8003, answer));
    EXPECT_EQ(answer.at(2), 2);
    EXPECT_TRUE(second.WaitClosed());
}

// A logged-in tool of the server and its client's id.
template <typename Server>
std::unique_ptr<ToolPeer> LoggedIn(Server& server, const std::string& user,
                                   std::uint16_t* id = nullptr) {
    auto peer = std::make_unique<ToolPeer>(server.ListenPort());
    EXPECT_TRUE(ToolWorld::Login(*peer, Login(user)));
    EXPECT_TRUE(ToolWorld::WaitClientIds(server, 1));
    if (id != nullptr) *id = server.ClientIds().at(0);
    return peer;
}

TEST(ProgTool, ProgrammingFramesBecomeMemoryRequestsToTheExchange) {
    ToolWorld w;
    w.Fake(ObjectId::APP_PABX_PROG);
    auto server = w.Start<ProgServer>(ObjectId::APP_PROG_SERVER, Accounts("ana"));
    auto tool = LoggedIn(*server, "ana");
    DebugCapture capture;
    const struct {
        Words frame;
        Words request;  // the payload to 118, extra word included; empty: none
        const char* why;
    } cases[] = {
        {{3, 2, 7, 8}, {7, 8, 2, 0, 0, 0, kExtraWord}, "default: operands, no data"},
        {{3, 4, 7, 8, 99}, {7, 8, 4, 0, 0, 0, kExtraWord}, "read ignores w4"},
        {{3, 18, 7, 8}, {7, 8, 18, 0, 0, 0, kExtraWord}, "code 18"},
        {{3, 5, 7, 8, 0}, {7, 8, 5, 0, 0, 0, kExtraWord}, "write of nothing: two zero words"},
        {{3, 5, 7, 8, 3, 1, 2, 3}, {7, 8, 5, 3, 1, 2, 3, kExtraWord}, "write of three words"},
        {{3, 5, 7, 8, 9, 1}, {7, 8, 5, 1, 1, 0, kExtraWord}, "count cut to the frame"},
        {{3, 12, 0x1111, 2, 9}, {0x1111, 2, 12, 9, kExtraWord}, "short with address and value"},
        {{3, 524, 1, 2, 9}, {1, 2, 524, 9, kExtraWord}, "short of bank 2"},
        {{3, 13, 1, 2, 2, 5, 6}, {1, 2, 13, 2, 5, 6, kExtraWord}, "block write"},
        {{3, 785, 1, 2, 1, 9}, {1, 2, 785, 1, 9, 0, kExtraWord}, "code 17 of bank 3"},
        {{3, 14, 0x10, 0x20, 0x30}, {0x10, 0, 14, 0, kExtraWord}, "clear ignores w3 and w4"},
        {{3, 19, 1, 2, 3, 4, 5, 1, 9},
         {1, 2, 19, 1, 0, 0, 0, 0, 9, 0, kExtraWord},
         "19: w4 and w5, w6 as zeros"},
        {{3, 20, 1, 2, 3, 4, 5, 1, 9}, {1, 2, 20, 1, 3, 0, 0, 0, 9, 0, kExtraWord}, "20: w4 kept"},
        {{3, 21, 1, 2, 3, 4, 5, 2, 9, 8},
         {1, 2, 21, 2, 3, 0, 4, 5, 9, 8, kExtraWord},
         "21: w5 and w6 too"},
        {{3, 6, 1, 2, 3}, {}, "no such operation"},
        {{3, 12 + 256 * 4, 1, 2, 3}, {}, "no fifth bank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(tool->Send(c.frame));
        // A marker request follows, so that a frame without a request shows as the marker.
        ASSERT_TRUE(tool->Send({3, 2, 0xABCD, 0}));
        Msg m;
        ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_PROG, 78), &m));
        if (!c.request.empty()) {
            EXPECT_EQ(m.data, c.request);
            ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_PROG, 78), &m));
        }
        EXPECT_EQ(m.data, (Words{0xABCD, 0, 2, 0, 0, 0, kExtraWord}));
    }
    EXPECT_TRUE(capture.Contains("ProgClient::SizeVerifyAndCorrect"));
    // Nothing of that reached the tool.
    EXPECT_TRUE(tool->Quiet());
}

TEST(ProgTool, TheExchangesAnswersBecomeProgrammingFrames) {
    ToolWorld w;
    auto server = w.Start<ProgServer>(ObjectId::APP_PROG_SERVER, Accounts("ana"));
    std::uint16_t id = 0;
    auto tool = LoggedIn(*server, "ana", &id);
    const struct {
        std::uint16_t code;
        Words answer;  // the exchange's payload
        Words frame;
    } cases[] = {
        {0x8003, {1, 7, 8}, {3, 0x8003, 1, 7, 8, 0}},
        {0x8004, {1, 7, 8, 2, 0xA, 0xB}, {3, 0x8004, 1, 7, 8, 2, 0xA, 0xB}},
        {0x8004, {1, 7, 8, 9, 0xA}, {3, 0x8004, 1, 7, 8, 1, 0xA}},  // count cut
        {0x8005, {2, 7, 8}, {3, 0x8005, 2, 7, 8, 0}},
        {0x800C, {2, 1, 1, 0, 0x1111, 0x22, 0xD}, {3, 0x820C, 1, 0x1111, 0x22, 1, 0xD}},
        {0x800D, {2, 1, 0, 0, 0x1111, 0x22}, {3, 0x820D, 1, 0x1111, 0x22, 0}},
        {0x800E, {3, 2, 0, 0, 5, 6}, {3, 0x830E, 2, 5, 6, 0}},
        {0x8011, {1, 1, 2, 0, 5, 6, 7, 8}, {3, 0x8111, 1, 5, 6, 2, 7, 8}},
        {0x8012,
         {1, 0xA, 0x3333, 0x4444, 0x1234, 0xB},
         {3, 0x8012, 1, 0xA, 0xB, 0x34, 0x3333, 0x4444}},
        {0x8013, {1, 0xA, 0, 0, 0, 0xB}, {3, 0x8013, 1, 0xA, 0xB, 0, 0, 0, 0}},
        {0x8014,
         {1, 0xA, 0x3333, 0x4444, 0x12E, 0xB, 0x1C, 1, 0xD},
         {3, 0x8014, 1, 0xA, 0xB, 0x2E1C, 0x3333, 0x4444, 1, 0xD}},
        {0x8015, {2, 0xA, 0, 0, 0xE, 0xB, 0xC}, {3, 0x8015, 2, 0xA, 0xB, 0x0E0C, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ToolWorld::Send(MSG_APLICACAO, ObjectId::APP_PABX_PROG, id, c.code, c.answer);
        Words frame;
        ASSERT_TRUE(tool->Read(frame));
        EXPECT_EQ(frame, c.frame);
    }
    // Requests to the client reach the tool; its answers to them too.
    ToolWorld::Send(MSG_IOCTRL, 10998, id, 40, {1, 2});
    Words frame;
    ASSERT_TRUE(tool->Read(frame));
    EXPECT_EQ(frame, (Words{6, 40, 10998, 2, 1, 2}));
    ToolWorld::Send(MSG_IOCTRL, 10998, id, 0x8028, {5, 1});
    ASSERT_TRUE(tool->Read(frame));
    EXPECT_EQ(frame, (Words{6, 0x8028, 5, 10998, 1, 1}));
    // Traps: the link's state (as 10200), nothing else.
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PABX_PROG, 0, 9, {1});
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_STATUS, 0, Trap::TRAP_CONNECT, {0});
    ASSERT_TRUE(tool->Read(frame));
    EXPECT_EQ(frame, (Words{7, Trap::TRAP_CONNECT, 10200, 1, 0}));
}

TEST(SystemTesterTool, ExtraAndCtiMessagesBothWays) {
    ToolWorld w;
    w.Fake(500);
    w.Fake(ObjectId::APP_PABX_MONITOR);
    auto server = w.Start<SystemTesterServer>(ObjectId::APP_SYSTEM_TESTER_SERVER, Accounts("77"));
    std::uint16_t id = 0;
    auto tool = LoggedIn(*server, "77", &id);
    EXPECT_EQ(id, SystemTesterServer::kClientId);
    // One tool at a time.
    SecondLoginIsRefused(server->ListenPort(), Login("77"));

    DebugCapture capture;
    ASSERT_TRUE(tool->Send({5, 33, 500, 0x77, 2, 1, 2}));
    Msg m;
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, 500, 33), &m));
    EXPECT_EQ(m.origin, id);
    EXPECT_EQ(m.data, (Words{1, 2, 0x77}));
    // A count beyond the words after the six header words is cut to them.
    ASSERT_TRUE(tool->Send({20, 12, 500, 0x5678, 0x1234, 9, 7}));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_CTI, 500, 12), &m));
    EXPECT_EQ(m.data, (Words{7, 0x5678, 0x1234}));
    EXPECT_TRUE(capture.Contains("SystemTesterClient::SizeVerifyAndCorrect"));
    // Programming frames as the programmer's.
    w.Fake(ObjectId::APP_PABX_PROG);
    ASSERT_TRUE(tool->Send({3, 5, 7, 8, 9, 1}));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_PROG, 78), &m));
    EXPECT_EQ(m.data, (Words{7, 8, 5, 1, 1, 0, kExtraWord}));
    EXPECT_TRUE(capture.Contains("ProgClient::SizeVerifyAndCorrect"));
    // An unknown kind is reported and not answered.
    ASSERT_TRUE(tool->Send({9, 1, 2, 0}));
    EXPECT_TRUE(capture.WaitFor("SystemTesterClient recebeu mensagem desconhecida", kWait));

    // The exchange answers the client directly, and the server hands its extra messages on.
    ToolWorld::Send(MSG_EXTRA, 500, id, 34, {4, 5, 0x99});
    Words frame;
    ASSERT_TRUE(tool->Read(frame));
    EXPECT_EQ(frame, (Words{5, 34, 500, 0x99, 2, 4, 5}));
    ToolWorld::Send(MSG_EXTRA, 501, ObjectId::APP_SYSTEM_TESTER_SERVER, 35, {0x98});
    ASSERT_TRUE(tool->Read(frame));
    EXPECT_EQ(frame, (Words{5, 35, 501, 0x98, 0}));
    ToolWorld::Send(MSG_CTI, 500, id, 0x800C, {6, 0x5678, 0x1234});
    ASSERT_TRUE(tool->Read(frame));
    EXPECT_EQ(frame, (Words{20, 0x800C, 500, 0x5678, 0x1234, 1, 6}));

    // The link comes up: the exchange's monitor is asked to synchronise.
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_STATUS, 0, Trap::TRAP_STATE,
                    {Trap::STATE_RUNNING});
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_MONITOR, 170), &m));
    EXPECT_EQ(m.data, (Words{0, kExtraWord}));
}

TEST(ManagerTool, SeesWhatReachesItsServerAndProgramsBothSides) {
    ToolWorld w;
    w.Fake(ObjectId::APP_PABX_PROG);
    auto server = w.Start<OrvoManagerServer>(ObjectId::APP_MANAGER_SERVER, Accounts("chefe"));
    ToolPeer tool(server->ListenPort());
    ASSERT_TRUE(tool.Send({6, 17, 3, 0}));
    Words frame;
    ASSERT_TRUE(tool.Read(frame));
    EXPECT_EQ(frame, (Words{6, 0x8011, 1, 3, 0}));
    ASSERT_TRUE(tool.ReadUntil(6, 18, frame));
    EXPECT_EQ(frame.size(), 14u);
    const std::uint16_t id = frame[2];
    EXPECT_GE(id, ObjectId::APP_DYNAMIC_FIRST);
    EXPECT_EQ(ToolText::Unpack(frame.data() + 4, 10), "V3.00.14");
    // Nothing is served nor relayed before the credential login.
    ASSERT_TRUE(tool.Send({3, 4, 7, 8, 0}));
    ASSERT_TRUE(tool.ReadUntil(6, 0x8004, frame));
    EXPECT_EQ(frame, (Words{6, 0x8004, 0, 0, 0}));
    ToolWorld::Send(MSG_TRAP, 10500, 0, 9, {1});
    ASSERT_TRUE(tool.Send(ToolPeer::LoginFrame("chefe,1234", 6, 16)));
    ASSERT_TRUE(tool.ReadUntil(6, 0x8010, frame));
    EXPECT_EQ(frame, (Words{6, 0x8010, 1, 0, 0}));
    // Its client has the id the version frame named.
    ASSERT_TRUE(ToolWorld::WaitClientIds(*server, 1));
    EXPECT_EQ(server->ClientIds().at(0), id);

    // Exchange objects: codes 2 to 5 to 118; other codes nothing.
    ASSERT_TRUE(tool.Send({3, 5, 7, 8, 1, 0x42}));
    ASSERT_TRUE(tool.Send({3, 12, 7, 8, 1}));
    ASSERT_TRUE(tool.Send({3, 4, 7, 9, 0}));
    Msg m;
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_PROG, 78), &m));
    EXPECT_EQ(m.data, (Words{7, 8, 5, 1, 0x42, 0, kExtraWord}));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_PROG, 78), &m));
    EXPECT_EQ(m.data, (Words{7, 9, 4, 0, 0, 0, kExtraWord}));

    // Traps: 10204 as 10200, the bridge servers never, console and exchange objects as
    // themselves.
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_SERIAL, 0, Trap::TRAP_STATE, {3});
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_ETHHDLC, 0, Trap::TRAP_STATE, {3});
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_STATUS, 0, Trap::TRAP_STATE, {3});
    ToolWorld::Send(MSG_TRAP, 10500, 0, 9, {2});
    ASSERT_TRUE(tool.ReadUntil(7, Trap::TRAP_STATE, frame));
    EXPECT_EQ(frame, (Words{7, Trap::TRAP_STATE, 10200, 1, 3}));
    ASSERT_TRUE(tool.ReadUntil(7, 9, frame));
    EXPECT_EQ(frame, (Words{7, 9, 10500, 1, 2}));

    // Every message that reaches the server is shown: a request to it, then its answer to the
    // asker is not (it is not the server's), but the link event is.
    ToolWorld::Send(MSG_IOCTRL, 10998, ObjectId::APP_MANAGER_SERVER, 77, {5});
    ASSERT_TRUE(tool.ReadUntil(6, 77, frame));
    EXPECT_EQ(frame, (Words{6, 77, 10998, 1, 5}));
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_STATUS, ObjectId::APP_MANAGER_SERVER, 1, {3000});
    ASSERT_TRUE(tool.ReadUntil(7, 1, frame));
    EXPECT_EQ(frame, (Words{7, 1, 10200, 1, 3000}));
}

TEST(ManagerTool, KeepsTheListOfEveryToolClient) {
    ToolWorld w;
    auto server = w.Start<OrvoManagerServer>(ObjectId::APP_MANAGER_SERVER, Accounts("chefe"));
    // Notices of other servers' clients (and of a CSTA client).
    auto notice = [](std::uint16_t client, std::uint16_t server, std::uint8_t connected,
                     const char* address) {
        return ManagerClientNotice{client, server, connected, address}.ToWords();
    };
    // With a tool of its own, the server prints the list at every notice of another server.
    ToolPeer tool(server->ListenPort());
    ASSERT_TRUE(tool.Send({6, 17, 0, 0}));
    Words frame;
    ASSERT_TRUE(tool.Read(frame));
    ASSERT_TRUE(tool.Send(ToolPeer::LoginFrame("chefe,1234", 6, 16)));
    ASSERT_TRUE(tool.ReadUntil(6, 0x8010, frame));
    ASSERT_TRUE(ToolWorld::WaitClientIds(*server, 1));
    {
        DebugCapture capture;
        ToolWorld::Send(MSG_MANAGER, 10300, ObjectId::APP_MANAGER_SERVER, 100,
                        notice(10300, 10102, 1, "10.0.0.1"));
        ToolWorld::Send(MSG_MANAGER, 10301, ObjectId::APP_MANAGER_SERVER, 100,
                        notice(10301, 10100, 1, "10.0.0.2"));
        ToolWorld::Send(MSG_MANAGER, 10301, ObjectId::APP_MANAGER_SERVER, 100, {});  // no data
        ToolWorld::Send(MSG_MANAGER, 10302, ObjectId::APP_MANAGER_SERVER, 100, {1, 2, 3});
        ToolWorld::Send(MSG_MANAGER, 10300, ObjectId::APP_MANAGER_SERVER, 100,
                        notice(10300, 10102, 0, "10.0.0.1"));
        ToolWorld::Send(MSG_MANAGER, 10399, ObjectId::APP_MANAGER_SERVER, 100,
                        notice(10399, 10100, 0, "10.0.0.9"));  // matches none
        ASSERT_TRUE(capture.WaitFor("Server:10102 - Id:10300 - IP:10.0.0.1", kWait));
        ASSERT_TRUE(capture.WaitFor("aviso de cliente curto de 10302", kWait));
    }
    DebugCapture capture;
    FakeApp& asker = w.Fake(10998);
    asker.SendIoCtrl(ObjectId::APP_MANAGER_SERVER, IoCtrl::IOCTRL_PRINT_CLIENTS, nullptr, 0);
    Msg m;
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_IOCTRL, 10998, 0x8009), &m));
    EXPECT_EQ(m.data, Words{1});
    // Its own client and 10301; 10300 has gone.
    // The list's lines follow its heading one by one.
    ASSERT_TRUE(capture.WaitFor("ListaDeClientesTcpConectados(2)", kWait));
    EXPECT_TRUE(capture.WaitFor("Server:10100 - Id:10301 - IP:10.0.0.2", kWait));
    EXPECT_TRUE(capture.WaitFor("Server:10113 - Id:", kWait));
    EXPECT_FALSE(capture.Contains("IP:10.0.0.1"));
    // A shutdown request from a console object that is not its logged-in client does nothing.
    asker.SendIoCtrl(ObjectId::APP_MANAGER_SERVER, IoCtrl::IOCTRL_SHUTDOWN, nullptr, 0);
    EXPECT_TRUE(capture.WaitFor("pedido de desligamento de 10998 recusado", kWait));
}

// A manager tool's opening names the id its client will have: at most ToolFront::kMaxOpenings
// connections hold one before their login, a stranger's giving way first.
TEST(ManagerTool, OpeningsHoldAFewIdsAndAStrangersGiveWayFirst) {
    ToolWorld w;
    auto server = w.Start<OrvoManagerServer>(ObjectId::APP_MANAGER_SERVER, Accounts("chefe"));
    const std::uint16_t port = server->ListenPort();
    // The answer to an opening: 1 and the version frame, or 2.
    auto open = [&](const char* source, std::uint16_t* id = nullptr) {
        auto tool = std::make_unique<ToolPeer>(port, 0, source);
        Words frame;
        EXPECT_TRUE(tool->Send({6, 17, 0, 0}));
        EXPECT_TRUE(tool->ReadUntil(6, 0x8011, frame));
        const std::uint16_t status = frame.size() > 2 ? frame[2] : 0;
        if (status == 1 && tool->ReadUntil(6, 18, frame) && id != nullptr) *id = frame.at(2);
        return std::make_pair(std::move(tool), status);
    };
    // 127.0.0.1 logs in once: it is in good standing from now on.
    {
        auto [tool, status] = open("127.0.0.1");
        ASSERT_EQ(status, 1);
        ASSERT_TRUE(tool->Send(ToolPeer::LoginFrame("chefe,1234", 6, 16)));
        Words frame;
        ASSERT_TRUE(tool->ReadUntil(6, 0x8010, frame));
        ASSERT_EQ(frame.at(2), 1);
    }
    ASSERT_TRUE(ToolWorld::WaitClients(*server, 0));
    std::vector<std::unique_ptr<ToolPeer>> known;
    std::vector<std::uint16_t> ids;
    for (std::size_t i = 0; i < ToolFront::kMaxOpenings; ++i) {
        std::uint16_t id = 0;
        auto [tool, status] = open("127.0.0.1", &id);
        ASSERT_EQ(status, 1) << i;
        known.push_back(std::move(tool));
        ids.push_back(id);
    }
    // Every id a different one.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // Held by known addresses: a stranger's opening finds none.
    {
        auto [stranger, status] = open("127.0.0.2");
        EXPECT_EQ(status, 2);
        EXPECT_TRUE(stranger->WaitClosed());
    }
    // A known newcomer takes the oldest known one's.
    {
        auto [newcomer, status] = open("127.0.0.1");
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(known.front()->WaitClosed());
        known.erase(known.begin());
        known.push_back(std::move(newcomer));
    }
    // One leaves: a stranger opens, and is the first to go for the next known newcomer.
    known.erase(known.begin());
    ASSERT_TRUE(ToolWorld::WaitWaiting(*server, ToolFront::kMaxOpenings - 1));
    auto [stranger, strangerStatus] = open("127.0.0.2");
    EXPECT_EQ(strangerStatus, 1);
    auto [newcomer, status] = open("127.0.0.1");
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(stranger->WaitClosed());
    // The known ones are all still there.
    EXPECT_TRUE(ToolWorld::WaitWaiting(*server, ToolFront::kMaxOpenings));
}

TEST(MonitorE1Tool, MapsApplicationsOntoTheExchangesObjects) {
    ToolWorld w;
    for (std::uint16_t id : {5000, 5002, 6002, 301})
        w.Fake(id);
    auto server = w.Start<MonitorE1Server>(ObjectId::APP_MONITORE1_SERVER, Accounts("e1"));
    std::uint16_t id = 0;
    auto tool = LoggedIn(*server, "e1", &id);
    Msg m;
    // Application 0 and 1 both stand for the id base; 3 for base + 2.
    ASSERT_TRUE(tool->Send({9, 40, 0, 1, 7}));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_MONITOR, 5000, 40), &m));
    EXPECT_EQ(m.data, Words{7});
    ASSERT_TRUE(tool->Send({9, 41, 3, 5, 7}));  // count cut to one word
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_MONITOR, 5002, 41), &m));
    EXPECT_EQ(m.data, Words{7});
    // Other kinds are ignored.
    ASSERT_TRUE(tool->Send({6, 3, ObjectId::APP_MONITORE1_SERVER, 0}));
    // The exchange moves the base to 6000: application 3 is 6002.
    ToolWorld::Send(MSG_EXTRA, 7000, ObjectId::APP_MONITORE1_SERVER, 79, {6000, kExtraWord});
    auto end = std::chrono::steady_clock::now() + kWait;
    while (server->IdBase() != 6000 && std::chrono::steady_clock::now() < end)
        Task::Sleep(5);
    ASSERT_TRUE(tool->Send({9, 42, 3, 0}));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_MONITOR, 6002, 42), &m));
    ToolWorld::Send(MSG_MONITOR, 6002, id, 43, {8, 9});
    Words frame;
    ASSERT_TRUE(tool->ReadUntil(9, 43, frame));
    EXPECT_EQ(frame, (Words{9, 43, 3, 2, 8, 9}));
    // Direct mode: everything goes to 301 with the mapped application first.
    ToolWorld::Send(MSG_EXTRA, 301, ObjectId::APP_MONITORE1_SERVER, 79, {kExtraWord});
    end = std::chrono::steady_clock::now() + kWait;
    while (!server->IsDirect() && std::chrono::steady_clock::now() < end)
        Task::Sleep(5);
    ASSERT_TRUE(server->IsDirect());
    ASSERT_TRUE(tool->Send({9, 44, 3, 1, 7}));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_MONITOR, 301, 44), &m));
    EXPECT_EQ(m.data, (Words{6002, 7}));
    ToolWorld::Send(MSG_MONITOR, 301, id, 45, {1});
    ASSERT_TRUE(tool->ReadUntil(9, 45, frame));
    EXPECT_EQ(frame, (Words{9, 45, 301, 1, 1}));
    EXPECT_EQ(
        w.log.Count([](const Msg& x) { return x.kind == MSG_IOCTRL && x.destination != 10204; }),
        0u);
}

TEST(MonitorE1Tool, LinkUpReadsTheE1ConfigurationAndPollsUntilTheExchangeAnswers) {
    ToolWorld w;
    w.Fake(ObjectId::APP_PABX_MONITOR);
    w.Fake(ObjectId::APP_PABX_E1_MONITOR);
    w.Fake(ObjectId::APP_PABX_PROG, [](FakeApp& self, const Msg& m) {
        // The configuration: block 0 of 102, words {3, 1}.
        if (m.code == 78 && m.data.size() >= 3 && m.data[0] == 102)
            self.SendAplicacao(m.origin, 0x8004, Words{1, 102, 0, 2, 3, 1}.data(), 6);
    });
    w.Fake(ObjectId::APP_PABX_STATUS, [](FakeApp& self, const Msg& m) {
        if (m.kind == MSG_IOCTRL && m.code == IoCtrl::IOCTRL_STATE)
            self.SendIoCtrlAnswer(m.origin, m.code, 3);
    });
    auto server = w.Start<MonitorE1Server>(ObjectId::APP_MONITORE1_SERVER, Accounts("e1"));
    server->SetPollPeriod(20);  // the first poll at once: the exchange answers it
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_STATUS, 0, Trap::TRAP_STATE,
                    {Trap::STATE_RUNNING});
    Msg m;
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_PROG, 78), &m));
    EXPECT_EQ(m.data, (Words{102, 0, 4, 0, 0, 0, kExtraWord}));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_IOCTRL, ObjectId::APP_PABX_STATUS, 3), &m));
    EXPECT_EQ(m.data, Words{ObjectId::APP_PABX_E1});
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_MONITOR, 170), &m));
    EXPECT_EQ(m.data, (Words{0, kExtraWord}));
    EXPECT_EQ(server->Config(0), 3);
    EXPECT_EQ(server->PollTimer(), Timer::kNoTimer);
    // With the first configuration word at 3, a new id base syncs 301.
    ToolWorld::Send(MSG_EXTRA, 7000, ObjectId::APP_MONITORE1_SERVER, 79, {6000, kExtraWord});
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_E1_MONITOR, 170), &m));
    EXPECT_EQ(m.data, Words{kExtraWord});
    // The link leaves the running state: the configuration is forgotten.
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_STATUS, 0, Trap::TRAP_STATE, {1});
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (server->Config(0) != 0 && std::chrono::steady_clock::now() < end)
        Task::Sleep(5);
    EXPECT_EQ(server->Config(0), 0);
    EXPECT_EQ(server->IdBase(), 6000);
}

TEST(MonitorE1Tool, TheLastToolLeavingPublishesNoStateTrap) {
    ToolWorld w;
    auto server = w.Start<MonitorE1Server>(ObjectId::APP_MONITORE1_SERVER, Accounts("e1"));
    {
        auto tool = LoggedIn(*server, "e1");
        ASSERT_TRUE(
            w.traps.WaitFor(TrapOf(ObjectId::APP_MONITORE1_SERVER, Trap::TRAP_CTI_CLIENTS)));
    }
    ASSERT_TRUE(ToolWorld::WaitClients(*server, 0));
    Msg m;
    ASSERT_TRUE(
        w.traps.WaitFor(TrapOf(ObjectId::APP_MONITORE1_SERVER, Trap::TRAP_CTI_CLIENTS), &m));
    EXPECT_EQ(m.data, Words{0});
    EXPECT_EQ(w.traps.Count([](const Msg& x) {
        return x.origin == ObjectId::APP_MONITORE1_SERVER && x.code == Trap::TRAP_STATE &&
               x.data != Words{Trap::STATE_STOPPED};
    }),
              0u);
    EXPECT_EQ(server->State(), Trap::STATE_STOPPED);
}

TEST(RemoteTracerTool, StreamsTheLinksTraceAndAnswersRequestsAtOnce) {
    ToolWorld w;
    w.Fake(ObjectId::APP_PABX_MONITOR);
    auto server =
        w.Start<PabxRemoteTracerServer>(ObjectId::APP_REMOTE_TRACER_SERVER, Accounts("tr"));
    // The default user fills its 20 bytes (the account list here is the test's).
    auto tool = LoggedIn(*server, "tr");
    EXPECT_TRUE(w.traps.WaitFor([](const Msg& m) {
        return m.origin == ObjectId::APP_REMOTE_TRACER_SERVER &&
               m.code == Trap::TRAP_TRACER_CLIENTS && m.data == Words{1};
    }));
    ToolWorld::Send(MSG_PABX_TRACE, ObjectId::APP_PONTE_SERIAL, ObjectId::APP_REMOTE_TRACER_SERVER,
                    1, {0x11, 0x22, 0x33});
    Words frame;
    ASSERT_TRUE(tool->ReadUntil(30, 1, frame));
    EXPECT_EQ(frame, (Words{30, 1, 0, 3, 0x11, 0x22, 0x33}));
    // Kind 6: sent on and answered at once; other kinds: not served.
    FakeApp& target = w.Fake(10998);
    (void)target;
    ASSERT_TRUE(tool->Send({6, 50, 10998, 1, 4}));
    ASSERT_TRUE(tool->ReadUntil(6, 0x8032, frame));
    EXPECT_EQ(frame, (Words{6, 0x8032, 1, 0, 0}));
    Msg m;
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_IOCTRL, 10998, 50), &m));
    EXPECT_EQ(m.data, Words{4});
    ASSERT_TRUE(tool->Send({3, 4, 1, 2, 0}));
    ASSERT_TRUE(tool->ReadUntil(6, 0x8004, frame));
    EXPECT_EQ(frame, (Words{6, 0x8004, 0, 0, 0}));
    // Traps of console objects as themselves (10204 too); the exchange's are not shown.
    ToolWorld::Send(MSG_TRAP, 135, 0, 9, {1});
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_STATUS, 0, Trap::TRAP_CONNECT, {1});
    do {
        ASSERT_TRUE(tool->Read(frame));
        EXPECT_NE(frame.at(1), 9);
    } while (frame.at(1) != Trap::TRAP_CONNECT);
    EXPECT_EQ(frame, (Words{7, Trap::TRAP_CONNECT, ObjectId::APP_PONTE_STATUS, 1, 1}));
    // The link comes up: the exchange's monitor is asked to synchronise.
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_STATUS, 0, Trap::TRAP_STATE,
                    {Trap::STATE_RUNNING});
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_EXTRA, ObjectId::APP_PABX_MONITOR, 170), &m));
}

// Billing and the system tester take one tool at a time, and only a logged-in tool holds that
// place, under the fixed id: connections waiting for their login (in the login front, without a
// client) do not keep the tool out, and go at their login time.
template <typename Server>
void OnlyALoggedInToolHoldsTheOnePlace(std::uint16_t id, std::uint16_t clientId,
                                       const std::vector<Account>& accounts,
                                       const std::string& login) {
    ToolWorld w;
    w.Fake(ObjectId::APP_PABX_BILHET_CONFIG);
    ToolServer::SetLoginTimeout(300);
    auto server = w.Start<Server>(id, accounts);
    ToolPeer silent(server->ListenPort());
    ToolPeer alsoSilent(server->ListenPort());
    ASSERT_TRUE(ToolWorld::WaitWaiting(*server, 2));
    EXPECT_EQ(server->ClientCount(), 0u);
    auto tool = std::make_unique<ToolPeer>(server->ListenPort());
    ASSERT_TRUE(ToolWorld::Login(*tool, login));
    SecondLoginIsRefused(server->ListenPort(), login);
    EXPECT_TRUE(silent.WaitClosed());
    EXPECT_TRUE(alsoSilent.WaitClosed());
    // Logged in, it keeps the place past the login time, under the fixed id: a connection made
    // after it is closed at its own login time, and the tool is still there.
    {
        ToolPeer later(server->ListenPort());
        EXPECT_TRUE(later.WaitClosed());
    }
    EXPECT_TRUE(tool->Quiet(100ms));
    ASSERT_TRUE(ToolWorld::WaitClientIds(*server, 1));
    EXPECT_EQ(server->ClientIds().at(0), clientId);
    EXPECT_EQ(server->SlotsTaken(), 1u);
    // Once it leaves, the next tool logs in.
    tool.reset();
    ASSERT_TRUE(ToolWorld::WaitClients(*server, 0));
    EXPECT_EQ(server->SlotsTaken(), 0u);
    // The short login time has been shown; the next tool gets the usual one, so a busy machine
    // cannot cut it off before its login is read.
    server->Front().SetLimits(LoginFront::Limits{});
    ToolPeer next(server->ListenPort());
    EXPECT_TRUE(ToolWorld::Login(next, login));
}

TEST(OneToolAtATime, OnlyALoggedInToolHoldsThePlaceAndWaitingConnectionsGoAtTheirLoginTime) {
    {
        SCOPED_TRACE("billing");
        OnlyALoggedInToolHoldsTheOnePlace<BilhetServer>(
            ObjectId::APP_BILHET_SERVER, BilhetServer::kClientId, {{0, "x", "y"}},
            "TablFwwlouu," + std::string(ToolServer::DefaultPassword()));
    }
    {
        SCOPED_TRACE("system tester");
        OnlyALoggedInToolHoldsTheOnePlace<SystemTesterServer>(ObjectId::APP_SYSTEM_TESTER_SERVER,
                                                              SystemTesterServer::kClientId,
                                                              Accounts("77"), Login("77"));
    }
}

TEST(BillingTool, TicketsAndCommandsWithTheExchangesPassword) {
    // Declared before the world: its fakes use them until the world ends.
    std::atomic<bool> tell{false};
    std::atomic<bool> answered{false};
    ToolWorld w;
    w.Fake(ObjectId::APP_PABX_BILHETAGEM);
    w.Fake(ObjectId::APP_PABX_BILHET_CONFIG, [&](FakeApp& self, const Msg& m) {
        if (tell.load() && m.kind == MSG_APLICACAO && m.code == Apl::APL_READ &&
            m.data.size() >= 2 && m.data[1] == 7) {
            Words answer = {1, ObjectId::APP_PABX_BILHET_CONFIG, 7, 3};
            const auto text = ToolText::Pack("b1ll", 6);
            answer.insert(answer.end(), text.begin(), text.end());
            self.SendAplicacao(m.origin, 0x8004, answer.data(),
                               static_cast<std::uint16_t>(answer.size()));
            answered.store(true);
        }
    });
    auto server = w.Start<BilhetServer>(ObjectId::APP_BILHET_SERVER, {{0, "x", "y"}});
    // Until the exchange has told its billing password, the built-in one holds.
    {
        ToolPeer first(server->ListenPort());
        ASSERT_TRUE(
            ToolWorld::Login(first, "TablFwwlouu," + std::string(ToolServer::DefaultPassword())));
    }
    // The link comes up: subscribed to application 10, and its block 7 read; every accept
    // reads it again.
    tell.store(true);
    ToolWorld::Send(MSG_TRAP, ObjectId::APP_PONTE_STATUS, 0, Trap::TRAP_CONNECT, {1});
    Msg m;
    ASSERT_TRUE(
        w.log.WaitFor(Is(MSG_APLICACAO, ObjectId::APP_PABX_BILHET_CONFIG, Apl::APL_SUBSCRIBE)));
    std::unique_ptr<ToolPeer> tool;
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(ToolWorld::WaitClients(*server, 0));
        tool = std::make_unique<ToolPeer>(server->ListenPort());
        if (ToolWorld::Login(*tool, "TablFwwlouu,b1ll")) break;
        tool.reset();
    }
    ASSERT_TRUE(tool);
    ASSERT_TRUE(ToolWorld::WaitClientIds(*server, 1));
    EXPECT_EQ(server->ClientIds().at(0), BilhetServer::kClientId);
    EXPECT_TRUE(answered.load());
    // One tool at a time.
    SecondLoginIsRefused(server->ListenPort(), "TablFwwlouu,b1ll");

    // Commands: a count above 10 is sent as 1.
    ASSERT_TRUE(tool->Send({10, 6, 0, 2, 1, 2}));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_BILHETAGEM, ObjectId::APP_PABX_BILHETAGEM, 6), &m));
    EXPECT_EQ(m.data, (Words{1, 2}));
    ASSERT_TRUE(tool->Send({10, 7, 0, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_TRUE(w.log.WaitFor(Is(MSG_BILHETAGEM, ObjectId::APP_PABX_BILHETAGEM, 7), &m));
    EXPECT_EQ(m.data, Words{1});
    // Tickets; the notice of code 5 naming the client alone is not shown.
    ToolWorld::Send(MSG_BILHETAGEM, 3, BilhetServer::kClientId, 5, {BilhetServer::kClientId});
    ToolWorld::Send(MSG_BILHETAGEM, 3, BilhetServer::kClientId, 5, {BilhetServer::kClientId, 1});
    ToolWorld::Send(MSG_BILHETAGEM, 3, BilhetServer::kClientId, 2, {});
    Words frame;
    ASSERT_TRUE(tool->Read(frame));
    EXPECT_EQ(frame, (Words{10, 5, 3, 2, BilhetServer::kClientId, 1}));
    ASSERT_TRUE(tool->Read(frame));
    EXPECT_EQ(frame, (Words{10, 2, 3, 0}));
    // The built-in password no longer opens the billing.
    tool.reset();
    ASSERT_TRUE(ToolWorld::WaitClients(*server, 0));
    ToolPeer late(server->ListenPort());
    ASSERT_TRUE(late.Send(
        ToolPeer::LoginFrame("TablFwwlouu," + std::string(ToolServer::DefaultPassword()))));
    ASSERT_TRUE(late.Read(frame));
    EXPECT_EQ(frame[2], 2);
    EXPECT_TRUE(late.WaitClosed());
}

}  // namespace
