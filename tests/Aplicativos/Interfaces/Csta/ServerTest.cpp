// The CSTA server in a middleware world: its listening port, the framing, the clients' life,
// the exchange link supervision and the fan-out of the exchange's events.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Aplicativos/Cti/CtiPayload.h"
#include "Aplicativos/Interfaces/Csta/CstaClient.h"
#include "Aplicativos/Interfaces/Csta/CstaFramer.h"
#include "Aplicativos/Interfaces/Csta/CstaServer.h"
#include "Aplicativos/Interfaces/Csta/CstaTcpPeer.h"
#include "Aplicativos/Interfaces/Csta/CstaTestWorld.h"
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateEnterprise.h"
#include "MiddleWare/ControleDeId.h"
#include "Platform/TickCount.h"
#include "Util/SiteGlobals.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace {

using namespace csta_test;
using apdu::Bytes;

// ---------------------------------------------------------------- framer

class FrameLog : public CstaFramer {
public:
    FrameLog(Handle h, Queue<Bytes>& frames) : CstaFramer(h, 100), frames_(frames) {}
    ~FrameLog() override { Stop(); }

    // Each octet once the framer has taken it.
    Queue<std::uint8_t> octets;

protected:
    void OnFrame(const std::uint8_t* data, std::uint32_t length) override {
        frames_.Push(Bytes(data, data + length));
    }
    void OnByte(std::uint8_t byte) override {
        CstaFramer::OnByte(byte);
        octets.Push(byte);
    }

private:
    Queue<Bytes>& frames_;
};

// An accepted connection with its peer.
struct Pair {
    Pair() {
        listening = platform::Socket::CreateTcp();
        platform::Socket::Bind(listening, "127.0.0.1", 0);
        platform::Socket::Listen(listening, 4);
        EXPECT_TRUE(peer.Connect(platform::Socket::LocalPort(listening)));
        accepted = platform::Socket::Accept(listening);
    }
    ~Pair() { platform::Socket::Close(listening); }
    platform::Socket::Handle listening;
    platform::Socket::Handle accepted;
    TcpPeer peer;
};

// Moves the millisecond tick on for a scope.
struct TickMoved {
    explicit TickMoved(std::uint32_t ms) { platform::TickCount::SetOffsetForTest(ms); }
    ~TickMoved() { platform::TickCount::SetOffsetForTest(0); }
};

TEST(CstaFramerTest, CutsTheStreamIntoFrames) {
    Pair p;
    Queue<Bytes> frames;
    FrameLog framer(p.accepted, frames);
    framer.Start();
    p.peer.SendRaw({0x00, 0x05, 1, 2, 3, 4, 5, 0x00, 0x00, 0x00, 0x01});
    EXPECT_EQ(frames.Pop(), (Bytes{1, 2, 3, 4, 5}));
    p.peer.SendRaw({0x07});
    EXPECT_EQ(frames.Pop(), (Bytes{7}));  // the empty frame was ignored

    // A partial frame, taken by the framer, then a pause of more than 500 ms on its clock:
    // dropped, and the next frame read whole.
    p.peer.SendRaw({0x00, 0x05, 0xA1});
    for (int taken = 0; taken < 12 + 3; ++taken)  // the 12 octets before it, then its 3
        ASSERT_TRUE(framer.octets.Pop()) << taken;
    {
        const TickMoved pause(CstaFramer::kPartialFrameMs + 100);
        p.peer.SendRaw({0x00, 0x03, 9, 8, 7});
        EXPECT_EQ(frames.Pop(), (Bytes{9, 8, 7}));
    }

    // Longer than the buffer: delivered whole, twice.
    Bytes big(9000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7);
    p.peer.SendFrame(big);
    p.peer.SendFrame(big);
    EXPECT_EQ(frames.Pop(), big);
    EXPECT_EQ(frames.Pop(), big);
    EXPECT_EQ(frames.Size(), 0u);

    // Frames out: the length first.
    EXPECT_TRUE(framer.SendFrame(big.data(), 300));
    auto out = p.peer.ReadFrame();
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, Bytes(big.begin(), big.begin() + 300));
    Bytes huge(70000);
    EXPECT_FALSE(framer.SendFrame(huge.data(), 70000));
}

// ---------------------------------------------------------------- the server

// The exchange's applications the server talks to: 135 (CTI) and 101 (status).
class Exchange : public Objeto {
public:
    Exchange(std::uint16_t id, Bridge* host, Queue<CtiRequestSeen>& seen)
        : Objeto(id, host), seen_(seen) {}
    ~Exchange() override { SetHost(nullptr); }

    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override {
        if (GetId() == ObjectId::APP_PABX_STATUS && code == IoCtrl::IOCTRL_STATE && words >= 1 &&
            data[0] == ObjectId::APP_PABX_CTI) {
            SendIoCtrlAnswer(origin, code, ctiState.load());
        }
        seen_.Push(CtiRequestSeen{MSG_IOCTRL, origin, code, 0, {}});
    }
    void OnReadMemoria(std::uint16_t origin, std::uint16_t bloco) override {
        if (!answerReads.load()) {
            ++unanswered;  // as a read lost with a link that dropped
            return;
        }
        const std::uint16_t answer[] = {Status::STATUS_OK, GetId(), bloco, 1, enabled.load(), 0};
        Mensagens::Send(nullptr, ObjectId::APP_STORE, origin, MSG_APLICACAO, 0x8004, answer, 6);
        ++reads;
    }
    void OnCtiMessage(std::uint32_t value, std::uint16_t origin, std::uint16_t code,
                      const std::uint16_t* data, std::uint16_t words) override {
        if (code == CtiCode::FRM_CTI_DEVICES_EXISTENTES && value == 0) {
            SendCtiMessage(origin, CtiCode::FRM_CTI_DEVICES_EXISTENTES_RSP, devices.data(),
                           static_cast<std::uint16_t>(devices.size()), 0);
        }
        seen_.Push(CtiRequestSeen{MSG_CTI, origin, code, value, {data, data + words}});
    }

    std::atomic<std::uint16_t> ctiState{3};
    std::atomic<std::uint16_t> enabled{1};
    std::atomic<bool> answerReads{true};
    std::atomic<int> unanswered{0};
    // Block reads answered (each answer is on its way to the server once counted).
    std::atomic<int> reads{0};
    std::vector<std::uint16_t> devices;

private:
    Queue<CtiRequestSeen>& seen_;
};

// Traps and manager notices seen on the CSTA router.
class Listener : public Objeto {
public:
    Listener(Bridge* host, Queue<std::vector<std::uint16_t>>& traps)
        : Objeto(ObjectId::APP_MANAGER_SERVER, host), traps_(traps) {
        SetTrapListener(true);
    }
    ~Listener() override { SetHost(nullptr); }
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override {
        if (origin != ObjectId::APP_CSTA_SERVER) return;
        std::vector<std::uint16_t> t{code};
        t.insert(t.end(), data, data + words);
        traps_.Push(t);
    }
    void OnManager(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                   std::uint16_t words) override {
        notices.Push(CtiRequestSeen{MSG_MANAGER, origin, code, 0, {data, data + words}});
    }
    void OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                        const std::uint16_t*, std::uint16_t) override {
        answers.Push(CtiRequestSeen{MSG_IOCTRL, origin, code, status, {}});
    }
    void OnTimer(std::uint16_t, std::uint16_t timerId) override { timers.Push(timerId); }
    Queue<CtiRequestSeen> notices;
    Queue<CtiRequestSeen> answers;
    Queue<std::uint16_t> timers;

private:
    Queue<std::vector<std::uint16_t>>& traps_;
};

class CstaServerTest : public ::testing::Test {
protected:
    CstaServerTest() {
        port = FreePort(7001);
        // The idle sweep, shortened: a connection is closed, and the sweep stops, soon after the
        // limit or the last client.
        CstaServer::SetIdleSweepMs(kIdleSweepMs);
        SiteGlobals::Set(static_cast<std::uint16_t>(port - Porta::CSTA_BASE), 0, dir.Path());
        timer.Start();
        cti.Start();
        pabx.Start();
        exchange135 = std::make_unique<Exchange>(ObjectId::APP_PABX_CTI, &pabx, seen);
        exchange101 = std::make_unique<Exchange>(ObjectId::APP_PABX_STATUS, &pabx, seen);
        exchange135->devices = DeviceList();
        listener = std::make_unique<Listener>(&cti, traps);
        server = std::make_unique<CstaServer>(ObjectId::APP_CSTA_SERVER, &cti);
        // The link's debounce and first poll, shortened: the tests wait for what they cause.
        server->SetLinkTimes(kDebounceMs, kPollMs);
        const std::uint16_t now[] = {Apl::START_NOW};
        Mensagens::Send(nullptr, ObjectId::APP_STARTUP, ObjectId::APP_CSTA_SERVER, MSG_APLICACAO,
                        Apl::APL_START, now, 1);
        WaitFor([this] { return server->ListenPort() == port; });
    }
    ~CstaServerTest() override {
        if (server) server->SetHost(nullptr);
        server.reset();
        CstaServer::SetIdleSweepMs(CstaServer::kIdleSweepMs);
        listener.reset();
        exchange101.reset();
        exchange135.reset();
    }

    static std::vector<std::uint16_t> DeviceList() {
        std::vector<std::uint16_t> words;
        for (std::uint16_t n : {201, 202}) {
            std::vector<std::uint16_t> e(16, 0);
            e[0] = n;
            const std::string name = std::to_string(n);
            e[3] = static_cast<std::uint16_t>(name[0] | (name[1] << 8));
            e[4] = static_cast<std::uint16_t>(name[2]);
            words.insert(words.end(), e.begin(), e.end());
        }
        return words;
    }
    template <typename Pred>
    static bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 15s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    void Link(std::uint16_t state) {
        Mensagens::Send(nullptr, ObjectId::APP_PONTE_STATUS, 0, MSG_TRAP, Trap::TRAP_CONNECT,
                        &state, 1);
    }
    // Returns once the server has taken every message sent to it before (they are taken in
    // order): its answer to a state request is in.
    void Barrier() {
        listener->SendIoCtrl(ObjectId::APP_CSTA_SERVER, IoCtrl::IOCTRL_STATE, nullptr, 0);
        for (int i = 0; i < 20; ++i) {
            auto a = listener->answers.Pop();
            ASSERT_TRUE(a);
            if (a->code == IoCtrl::IOCTRL_STATE) return;
        }
        FAIL() << "no answer to the state request";
    }
    // The link comes up and the exchange's CTI is found enabled with its devices.
    void LinkUp() {
        Link(Trap::TRAP_ONLINE);
        ASSERT_TRUE(
            WaitFor([this] { return server->IsCtiEnabled() && server->Devices().Count() == 2; }));
    }
    // A client that connects and associates.
    std::unique_ptr<TcpPeer> Associated(const std::string& user = "a",
                                        std::uint32_t receiveBytes = 0) {
        auto peer = std::make_unique<TcpPeer>();
        EXPECT_TRUE(peer->Connect(port, receiveBytes));
        peer->SendFrame(apdu::Aarq(user, "6092"));
        EXPECT_EQ(peer->ReadFrame(), apdu::kAareAccepted);
        return peer;
    }
    std::optional<std::vector<std::uint16_t>> Trap(std::uint16_t code) {
        for (int i = 0; i < 20; ++i) {
            auto t = traps.Pop(5s);
            if (!t) return std::nullopt;
            if ((*t)[0] == code) return t;
        }
        return std::nullopt;
    }
    void SetBlock(std::uint16_t bloco, std::vector<std::uint16_t> data) {
        std::vector<std::uint16_t> m = {Status::STATUS_OK, ObjectId::APP_CSTA_SERVER, bloco,
                                        static_cast<std::uint16_t>(data.size())};
        m.insert(m.end(), data.begin(), data.end());
        Mensagens::Send(nullptr, ObjectId::APP_STORE, ObjectId::APP_CSTA_SERVER, MSG_APLICACAO,
                        Apl::APL_SET, m.data(), static_cast<std::uint16_t>(m.size()));
    }

    static constexpr std::uint32_t kDebounceMs = 50;
    static constexpr std::uint32_t kPollMs = 20;
    static constexpr std::uint32_t kIdleSweepMs = 100;
    TempDir dir;
    std::uint16_t port = 0;
    MiddleWareWorld world;
    Timer timer;
    ControleDeId ids{ObjectId::APP_DYNAMIC_FIRST, ObjectId::APP_DYNAMIC_LAST};
    Router cti{"RTR:Cti"};
    Router pabx{"PABX"};
    Queue<CtiRequestSeen> seen;
    Queue<std::vector<std::uint16_t>> traps;
    std::unique_ptr<Exchange> exchange135;
    std::unique_ptr<Exchange> exchange101;
    std::unique_ptr<Listener> listener;
    std::unique_ptr<CstaServer> server;
};

TEST_F(CstaServerTest, ListensOnSevenThousandPlusSiteAndReopensOnANewPort) {
    TcpPeer first;
    EXPECT_TRUE(first.Connect(port));
    const std::uint16_t other = FreePort();
    SetBlock(CstaServer::kParamPorta, {other});
    ASSERT_TRUE(WaitFor([&] { return server->ListenPort() == other; }));
    TcpPeer second;
    EXPECT_TRUE(second.Connect(other));
    TcpPeer refused;
    EXPECT_FALSE(refused.Connect(port));
    // The same port again changes nothing: once the server has taken it, the connection made
    // is still served.
    SetBlock(CstaServer::kParamPorta, {other});
    Barrier();
    EXPECT_EQ(server->ListenPort(), other);
    second.SendFrame(apdu::Aarq("a", "6092"));
    EXPECT_EQ(second.ReadFrame(), apdu::kAbrt);  // the link is not up
}

TEST_F(CstaServerTest, AssociationsWaitForTheLinkAndTheExchangesCti) {
    auto peer = std::make_unique<TcpPeer>();
    ASSERT_TRUE(peer->Connect(port));
    peer->SendFrame(apdu::Aarq("a", "6092"));
    EXPECT_EQ(peer->ReadFrame(), apdu::kAbrt);

    exchange135->enabled = 0;
    Link(Trap::TRAP_ONLINE);
    ASSERT_TRUE(WaitFor([this] { return server->IsPabxLinkUp(); }));
    // The server has the exchange's answer that its CTI is disabled.
    ASSERT_TRUE(WaitFor([this] { return exchange135->reads.load() == 1; }));
    Barrier();
    EXPECT_FALSE(server->IsCtiEnabled());
    peer->SendFrame(apdu::Aarq("a", "6092"));
    EXPECT_EQ(peer->ReadFrame(), apdu::kAbrt);

    // Enabled: the device list is asked for and associations are accepted.
    exchange135->enabled = 1;
    Link(Trap::TRAP_OFFLINE);
    ASSERT_TRUE(WaitFor([this] { return !server->IsPabxLinkUp(); }));
    LinkUp();
    auto client = Associated();
    client->SendFrame(apdu::Aarq("a", "senha"));
    EXPECT_EQ(client->ReadFrame(), apdu::AareRefused());
}

TEST_F(CstaServerTest, ClientComingsAndGoingsAreTrappedAndNoticed) {
    LinkUp();
    auto a = Associated("alice");
    auto trap = Trap(ObjectId::APP_CSTA_SERVER);
    ASSERT_TRUE(trap);
    EXPECT_EQ((*trap)[1], 1);
    auto notice = listener->notices.Pop();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->code, OtherCode::MANAGER_CLIENT_NOTICE);
    ASSERT_EQ(notice->words.size(), 23u);
    EXPECT_EQ(notice->words[1], ObjectId::APP_CSTA_SERVER);
    EXPECT_EQ(notice->words[2] & 0xFF, 1);
    const std::uint16_t firstId = notice->words[0];
    auto b = Associated("bob");
    EXPECT_EQ(server->Clients(), 2u);
    traps.Clear();

    // A disconnect for nobody is answered 1 and changes nothing.
    const std::uint16_t nobody = 10599;
    listener->SendIoCtrl(ObjectId::APP_CSTA_SERVER, IoCtrl::IOCTRL_DISCONNECT, &nobody, 1);
    auto answer = listener->answers.Pop();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->context, 1u);
    EXPECT_EQ(server->Clients(), 2u);

    // The tool's disconnect of alice, then bob closes by himself.
    listener->SendIoCtrl(ObjectId::APP_CSTA_SERVER, IoCtrl::IOCTRL_DISCONNECT, &firstId, 1);
    EXPECT_TRUE(a->WaitClosed());
    auto list = Trap(Trap::TRAP_CLIENT_LIST);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u + 21u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&(*list)[2])), "bob");
    b->Close();
    ASSERT_TRUE(WaitFor([this] { return server->Clients() == 0; }));
    auto state = Trap(Trap::TRAP_STATE);
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)[1], Trap::STATE_STOPPED);
    auto cti = Trap(Trap::TRAP_CTI_CLIENTS);
    ASSERT_TRUE(cti);
    EXPECT_EQ((*cti)[1], 0);
}

TEST_F(CstaServerTest, PeersThatGoAtOnceCostNoClientAndAssociatedOnesGiveTheirIdsBack) {
    LinkUp();
    // Connections that close at once never get a client: no id, no notice.
    for (int i = 0; i < 40; ++i) {
        TcpPeer peer;
        ASSERT_TRUE(peer.Connect(port));
        peer.Close();
    }
    // Once the front has read them all closed, nothing was said of them: no client was made.
    EXPECT_TRUE(WaitFor([this] { return server->Front().Count() == 0; }));
    EXPECT_FALSE(listener->notices.Pop(100ms).has_value());
    EXPECT_EQ(server->Clients(), 0u);
    // Faster than their removal: associated clients that go at once.
    for (int i = 0; i < 10; ++i)
        Associated("y" + std::to_string(i))->Close();
    // Each associated one was made and removed: the manager heard of it coming and going.
    int comings = 0, goings = 0;
    while (comings + goings < 20) {
        auto notice = listener->notices.Pop();
        ASSERT_TRUE(notice) << comings << " comings, " << goings << " goings";
        ++((notice->words[2] & 0xFF) != 0 ? comings : goings);
    }
    EXPECT_EQ(comings, 10);
    EXPECT_TRUE(WaitFor([this] { return server->Clients() == 0; }));
    // Every dynamic id is free again: the next clients take the lowest ones.
    std::vector<std::unique_ptr<TcpPeer>> peers;
    for (int i = 0; i < 3; ++i)
        peers.push_back(Associated("x" + std::to_string(i)));
    EXPECT_TRUE(WaitFor([this] { return server->Clients() == 3; }));
    for (std::uint16_t id : server->ClientIds()) {
        EXPECT_GE(id, ObjectId::APP_DYNAMIC_FIRST);
        EXPECT_LT(id, ObjectId::APP_DYNAMIC_FIRST + 3);
    }
}

// A link client says offline when it starts: a link that then comes up within the second is
// taken up like any other, not ignored as a short drop.
TEST_F(CstaServerTest, ALinkThatComesUpSoonAfterItsClientStartedIsTakenUp) {
    DebugCapture capture;
    Link(Trap::TRAP_OFFLINE);
    Link(Trap::TRAP_ONLINE);
    ASSERT_TRUE(
        WaitFor([this] { return server->IsCtiEnabled() && server->Devices().Count() == 2; }));
    EXPECT_FALSE(capture.Contains("Queda rápida de conexão com o pabx"));
}

TEST_F(CstaServerTest, AShortLinkDropKeepsClientsALongOneRemovesThem) {
    DebugCapture capture;
    LinkUp();
    auto a = Associated();
    // Back before the debounce has run out (the server takes the two in order, before any
    // timer of the first): kept, and still kept once the debounce would have ended.
    Link(Trap::TRAP_OFFLINE);
    Link(Trap::TRAP_ONLINE);
    EXPECT_TRUE(capture.WaitFor("Queda rápida de conexão com o pabx", 5s));
    // A timer started now comes due after a debounce still running would have ended, and the
    // barrier follows what that debounce would have done: the client is kept, and its next
    // request is answered.
    const std::uint16_t later = listener->StartTimer(3 * kDebounceMs);
    ASSERT_TRUE(listener->timers.Pop());
    listener->StopTimer(later);
    Barrier();
    EXPECT_EQ(server->Clients(), 1u);
    EXPECT_EQ(server->Devices().Count(), 2);
    a->SendFrame(apdu::Invoke(1, 52, apdu::Enumerated(2)));
    auto next = a->ReadFrame();
    ASSERT_TRUE(next);
    EXPECT_EQ(apdu::Read(*next).kind, apdu::Answer::kResult);

    Link(Trap::TRAP_OFFLINE);
    EXPECT_TRUE(a->WaitClosed());
    EXPECT_TRUE(WaitFor([this] { return server->Clients() == 0; }));
    EXPECT_EQ(server->Devices().Count(), 0);
    EXPECT_FALSE(server->IsPabxLinkUp());
}

// A drop of the link while the server read the exchange's CTI state took the read with it: a
// link back within the second is asked again, and associations are accepted once it answers.
TEST_F(CstaServerTest, AShortDropWhileTheCtiStateWasReadAsksItAgain) {
    exchange135->answerReads.store(false);
    Link(Trap::TRAP_ONLINE);
    ASSERT_TRUE(WaitFor([this] { return exchange135->unanswered.load() == 1; }));
    EXPECT_FALSE(server->IsCtiEnabled());
    exchange135->answerReads.store(true);
    Link(Trap::TRAP_OFFLINE);
    Link(Trap::TRAP_ONLINE);
    ASSERT_TRUE(
        WaitFor([this] { return server->IsCtiEnabled() && server->Devices().Count() == 2; }));
    auto a = Associated();
    EXPECT_EQ(server->Clients(), 1u);
}

TEST_F(CstaServerTest, EventsReachEveryClientsOwnMonitorsOnly) {
    LinkUp();
    auto a = Associated("a");
    auto b = Associated("b");
    a->SendFrame(apdu::Invoke(1, 71, apdu::Seq({apdu::Digits("201"), apdu::Enumerated(1)})));
    const apdu::Answer started = apdu::Read(*a->ReadFrame());
    ASSERT_EQ(started.kind, apdu::Answer::kResult);
    const std::uint16_t crossRef =
        static_cast<std::uint16_t>((started.rest[4] << 8) | started.rest[5]);
    // b cannot stop a's monitor: b's stop is answered but a's monitor goes on.
    b->SendFrame(apdu::Invoke(1, 73, apdu::CrossRef(crossRef)));
    EXPECT_EQ(apdu::Read(*b->ReadFrame()).kind, apdu::Answer::kResult);

    CtiPayload record;
    record.U32(77).U16(201).U16(CtiEvento::CTI_EVT_SERVICE_INITIATED).U16(3).U16(0).Text("");
    const auto words = record.Words();
    exchange135->SendCtiMessage(ObjectId::APP_CSTA_SERVER, CtiCode::FRM_CTI_EVENT, words.data(),
                                static_cast<std::uint16_t>(words.size()), 0);
    auto report = a->ReadFrame();
    ASSERT_TRUE(report);
    const apdu::Answer r = apdu::Read(*report);
    EXPECT_EQ(r.kind, apdu::Answer::kInvoke);
    EXPECT_EQ(r.opcode, 21);
    // The server has handed the event to every client (a report for b would be on its way to
    // b now), and b's next frame is the answer to its next request: no report came before it.
    Barrier();
    b->SendFrame(apdu::Invoke(2, 52, apdu::Enumerated(2)));
    auto next = b->ReadFrame();
    ASSERT_TRUE(next);
    const apdu::Answer n = apdu::Read(*next);
    EXPECT_EQ(n.kind, apdu::Answer::kResult);
    EXPECT_EQ(n.invokeId, 2);
}

TEST_F(CstaServerTest, TraceListOpensTheTraceOfItsUser) {
    LinkUp();
    std::vector<std::uint16_t> records(24, 0);
    records[0] = 1;
    records[1] = static_cast<std::uint16_t>('t' | ('r' << 8));
    records[2] = 'c';
    records[12] = 0;
    records[13] = static_cast<std::uint16_t>('o' | ('f' << 8));
    records[14] = 'f';
    SetBlock(CstaServer::kParamTraceClientes, records);
    ASSERT_TRUE(WaitFor([this] { return server->TraceLevelOf("trc") == 1; }));
    auto traced = Associated("trc");
    auto off = Associated("off");
    auto ids = server->ClientIds();
    ASSERT_EQ(ids.size(), 2u);
    // Newest first.
    EXPECT_FALSE(server->FindClient(ids[0])->IsTracing());
    EXPECT_TRUE(server->FindClient(ids[1])->IsTracing());
    // The record goes: the trace closes.
    SetBlock(CstaServer::kParamTraceClientes, {});
    EXPECT_TRUE(WaitFor([&] { return !server->FindClient(ids[1])->IsTracing(); }));
}

// The trace of a client whose user is traced shows the APDUs it sends, association requests
// among them, without their password (the exact mask is the AARQ's own test).
TEST_F(CstaServerTest, TheTraceOfAnAssociationRequestHoldsNoPassword) {
    LinkUp();
    std::vector<std::uint16_t> records(12, 0);
    records[0] = 1;
    records[1] = static_cast<std::uint16_t>('t' | ('r' << 8));
    records[2] = 'c';
    SetBlock(CstaServer::kParamTraceClientes, records);
    ASSERT_TRUE(WaitFor([this] { return server->TraceLevelOf("trc") == 1; }));
    auto traced = Associated("trc");
    // Another request on the association (it opens the trace anew), then a broken one, whose
    // password octets run past the frame: it is dropped and the association goes on.
    traced->SendFrame(apdu::Aarq("trc", "6092"));
    EXPECT_EQ(traced->ReadFrame(), apdu::kAareAccepted);
    apdu::Bytes broken = apdu::Aarq("trc", "Broken77");
    broken.resize(broken.size() - 1);
    broken[1] = static_cast<std::uint8_t>(broken[1] - 1);
    traced->SendFrame(broken);

    const std::filesystem::path directory = std::filesystem::path(dir.Path()) / "Log/Csta/trc";
    std::string text;
    ASSERT_TRUE(WaitFor([&] {
        text.clear();
        if (!std::filesystem::is_directory(directory)) return false;
        for (const auto& f : std::filesystem::directory_iterator(directory)) {
            std::ifstream in(f.path());
            std::stringstream ss;
            ss << in.rdbuf();
            text += ss.str();
        }
        return text.find("< 60 ") != std::string::npos;
    })) << text;
    EXPECT_NE(text.find("2A 2A 2A 2A"), std::string::npos) << text;
    EXPECT_EQ(text.find("36 30 39 32"), std::string::npos) << text;
    EXPECT_EQ(text.find("42 72 6F 6B 65 6E"), std::string::npos) << text;
}

TEST_F(CstaServerTest, TheAssociationPasswordIsASetting) {
    LinkUp();
    SetBlock(CstaServer::kParamSenhaAssociacao, CstaServer::WordsOf("segredo"));
    ASSERT_TRUE(WaitFor([this] { return server->AssociationPassword() == "segredo"; }));
    TcpPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    peer.SendFrame(apdu::Aarq("a", "6092"));
    EXPECT_EQ(peer.ReadFrame(), apdu::AareRefused());
    peer.SendFrame(apdu::Aarq("a", "segredo"));
    EXPECT_EQ(peer.ReadFrame(), apdu::kAareAccepted);
}

// Clients that do not read what they are sent (many monitors, or a flood of invokes) never hold
// the others up: their output queues pass the bound and they are cut off, each named in a log
// line, while every healthy client gets every event report, in order.
TEST_F(CstaServerTest, ClientsThatDoNotReadAreCutOffAndTheOthersGetEveryReport) {
    DebugCapture capture;
    server->SetClientOutputBounds(16 * 1024, 4096);
    LinkUp();
    constexpr int kHealthy = 3;
    constexpr int kStalledMonitors = 200;
    constexpr int kEvents = 120;
    constexpr int kFloodInvokes = 20000;

    std::vector<std::unique_ptr<TcpPeer>> healthy;
    for (int i = 0; i < kHealthy; ++i) {
        healthy.push_back(Associated("h" + std::to_string(i)));
        healthy.back()->SendFrame(
            apdu::Invoke(1, 71, apdu::Seq({apdu::Digits("201"), apdu::Enumerated(1)})));
        ASSERT_EQ(apdu::Read(*healthy.back()->ReadFrame()).kind, apdu::Answer::kResult);
    }
    // One that monitors a device many times over and reads nothing, one that floods invokes
    // and reads nothing.
    auto watcher = Associated("parado", 4096);
    for (int i = 0; i < kStalledMonitors; ++i)
        watcher->SendFrame(
            apdu::Invoke(i + 1, 71, apdu::Seq({apdu::Digits("201"), apdu::Enumerated(1)})));
    auto flooder = Associated("enxurrada", 4096);
    const std::vector<std::uint16_t> stalledPorts = {watcher->LocalPort(), flooder->LocalPort()};
    ASSERT_TRUE(WaitFor([&] {
        std::size_t monitors = 0;
        for (std::uint16_t id : server->ClientIds())
            if (CstaClient* c = server->FindClient(id)) monitors += c->MonitorCount();
        return monitors == kHealthy + kStalledMonitors;
    }));
    std::thread flood([&] {
        for (int i = 0; i < kFloodInvokes; ++i)
            if (!flooder->SendFrame(apdu::Invoke(i + 1, 52, apdu::Enumerated(2)))) break;
    });

    for (int e = 0; e < kEvents; ++e) {
        CtiPayload record;
        record.U32(1000 + e)
            .U16(201)
            .U16(CtiEvento::CTI_EVT_SERVICE_INITIATED)
            .U16(3)
            .U16(0)
            .Text("");
        const auto words = record.Words();
        exchange135->SendCtiMessage(ObjectId::APP_CSTA_SERVER, CtiCode::FRM_CTI_EVENT, words.data(),
                                    static_cast<std::uint16_t>(words.size()), 0);
    }
    for (int i = 0; i < kHealthy; ++i) {
        SCOPED_TRACE("healthy client " + std::to_string(i));
        std::int32_t last = 0;
        for (int e = 0; e < kEvents; ++e) {
            auto report = healthy[i]->ReadFrame(30000);
            ASSERT_TRUE(report) << "report " << e << " of " << kEvents;
            const apdu::Answer r = apdu::Read(*report);
            ASSERT_EQ(r.kind, apdu::Answer::kInvoke);
            EXPECT_EQ(r.opcode, 21);
            EXPECT_EQ(r.invokeId, last + 1);
            last = r.invokeId;
        }
    }
    for (std::uint16_t port : stalledPorts) {
        SCOPED_TRACE("stalled client on port " + std::to_string(port));
        const std::string name = "127.0.0.1:" + std::to_string(port) + ": ";
        // Cut off either way, whichever comes first, said at the default level with the user:
        // both lines say that the client stopped reading.
        auto said = [&](const std::string& what) {
            for (const std::string& line : capture.PrintedLines()) {
                if (line.find(name + what) != std::string::npos &&
                    (line.find("(usuário parado)") != std::string::npos ||
                     line.find("(usuário enxurrada)") != std::string::npos))
                    return true;
            }
            return false;
        };
        const std::string stalled = "parou de ler: nada enviado em";
        EXPECT_TRUE(WaitFor(
            [&] { return said("fila de saída passou de 16384 octetos") || said(stalled); }, 60s));
    }
    EXPECT_TRUE(WaitFor([this] { return server->Clients() == kHealthy; }, 60s));
    // The flooding thread may still be sending: its socket is closed only once it is done.
    flooder->Shutdown();
    flood.join();
    flooder->Close();
    watcher->Close();
    // The healthy ones are still served.
    healthy[0]->SendFrame(apdu::Invoke(99, 52, apdu::Enumerated(2)));
    auto answer = healthy[0]->ReadFrame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(apdu::Read(*answer).kind, apdu::Answer::kResult);
}

// A connection that does not associate within the server's limit is closed: by the login front
// while it has never associated, by the idle sweep once its association has ended, and its id
// given back; an associated one accepted at the same time stays.
TEST_F(CstaServerTest, AConnectionWithoutAnAssociationIsClosedAtTheLimit) {
    DebugCapture capture;
    SetBlock(CstaServer::kParamLimiteSemAssociacao, {1});
    ASSERT_TRUE(WaitFor([this] { return server->IdleLimitS() == 1; }));
    LinkUp();
    TcpPeer idle;
    ASSERT_TRUE(idle.Connect(port));
    auto associated = Associated("fica");
    auto released = Associated("sai");
    released->SendFrame(apdu::kRlrq);
    EXPECT_EQ(released->ReadFrame(), apdu::kRlre);
    EXPECT_TRUE(idle.WaitClosed(20000));
    EXPECT_TRUE(capture.WaitFor("CstaServer: conexão de 127.0.0.1 sem login em 1000 ms", 5s));
    EXPECT_TRUE(released->WaitClosed(20000));
    EXPECT_TRUE(capture.WaitFor("sem associação há", 5s));
    EXPECT_TRUE(WaitFor([this] { return server->Clients() == 1; }));
    // The associated client is still served.
    associated->SendFrame(apdu::Invoke(1, 52, apdu::Enumerated(2)));
    auto answer = associated->ReadFrame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(apdu::Read(*answer).kind, apdu::Answer::kResult);
    // Its id went back: a new client takes the lowest free one.
    auto next = Associated("novo");
    const auto ids = server->ClientIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(std::min(ids[0], ids[1]), ObjectId::APP_DYNAMIC_FIRST);
    EXPECT_EQ(std::max(ids[0], ids[1]), ObjectId::APP_DYNAMIC_FIRST + 1);
}

// The sweep for connections without an association runs only while clients are connected: an
// idle server's timer does not fire each second.
TEST_F(CstaServerTest, TheIdleSweepRunsOnlyWhileClientsAreConnected) {
    ASSERT_TRUE(WaitFor([this] { return server->IsStarted(); }));
    EXPECT_FALSE(server->SweepsIdleClients());
    LinkUp();
    for (int round = 0; round < 2; ++round) {
        auto peer = Associated();
        EXPECT_TRUE(WaitFor([this] { return server->Clients() == 1; }));
        EXPECT_TRUE(server->SweepsIdleClients());
        peer.reset();
        EXPECT_TRUE(WaitFor([this] { return server->Clients() == 0; }));
        EXPECT_TRUE(WaitFor([this] { return !server->SweepsIdleClients(); }));
    }
}

// Guessing the association password: after the free refusals the address is held off, whatever
// user names its AARQs carry (the password is one for every user), every AARQ is refused
// unchecked with the held AARE (told apart from a wrong password's), a connection is closed after
// its third refusal, and the hold ends with time (the server's clock, moved by the test).
TEST_F(CstaServerTest, RefusedAssociationsHoldTheAddressWhateverTheUser) {
    std::atomic<double> now{1000.0};
    server->SetHoldOffClock([&now] { return now.load(); });
    LinkUp();
    TcpPeer guesser;
    ASSERT_TRUE(guesser.Connect(port));
    for (const char* user : {"a", "b", "c"}) {
        guesser.SendFrame(apdu::Aarq(user, "0000"));
        EXPECT_EQ(guesser.ReadFrame(), apdu::AareRefused()) << user;
    }
    EXPECT_TRUE(guesser.WaitClosed());

    const struct Step {
        double advance;  // seconds the clock moves first
        const char* user;
        const char* password;
        apdu::Bytes answer;
        const char* why;
    } steps[] = {
        {0, "a", "6092", apdu::AareHeld(), "held: the right password is refused unchecked"},
        {0, "new", "6092", apdu::AareHeld(), "a user name never seen changes nothing"},
        {CstaServer::kFirstHoldS + 0.1, "d", "9999", apdu::AareRefused(),
         "the hold is over: checked, refused, held twice as long"},
        {2 * CstaServer::kFirstHoldS - 0.5, "e", "6092", apdu::AareHeld(), "still held"},
        {0.6, "b", "6092", apdu::kAareAccepted, "the second hold is over"},
        {0, "a", "9999", apdu::AareRefused(), "the success cleared it: a wrong one is checked"},
        {0, "a", "6092", apdu::kAareAccepted, "and the right one accepted at once"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        now = now.load() + s.advance;
        TcpPeer peer;
        ASSERT_TRUE(peer.Connect(port));
        peer.SendFrame(apdu::Aarq(s.user, s.password));
        EXPECT_EQ(peer.ReadFrame(), s.answer);
    }
}

// The private enterprise number of the private data is a setting, 500 unless set.
TEST_F(CstaServerTest, ThePrivateEnterpriseNumberIsASetting) {
    EXPECT_EQ(PrivateEnterprise::Arc(), 500u);
    SetBlock(CstaServer::kParamEmpresaPrivada, {0x2345, 0x0001});
    ASSERT_TRUE(WaitFor([] { return PrivateEnterprise::Arc() == 0x12345u; }));
    EXPECT_EQ(PrivateEnterprise::ManufacturerOid(), "iso.3.6.1.4.1.74565");
    SetBlock(CstaServer::kParamEmpresaPrivada, {500, 0});
    ASSERT_TRUE(WaitFor([] { return PrivateEnterprise::Arc() == 500u; }));
}

TEST_F(CstaServerTest, AnsweringStateAndUnknownRequests) {
    listener->SendIoCtrl(ObjectId::APP_CSTA_SERVER, IoCtrl::IOCTRL_STATE, nullptr, 0);
    auto a = listener->answers.Pop();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->context, Trap::STATE_STOPPED);
    listener->SendIoCtrl(ObjectId::APP_CSTA_SERVER, 77, nullptr, 0);
    a = listener->answers.Pop();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->context, 0u);
}

}  // namespace
