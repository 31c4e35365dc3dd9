// The SNMP agent in a middleware of its own, with managers on loopback addresses of their own:
// the server's management requests (state, client list, removal), and a pending request
// answered genErr when its peer's client is removed before the block's application answers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Snmp/SnmpMessage.h"
#include "Aplicativos/Interfaces/Snmp/SnmpServer.h"
#include "Aplicativos/Interfaces/Snmp/SnmpTrap.h"
#include "Aplicativos/Interfaces/ToolAccount.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/MiddleWare.h"
#include "MiddleWare/Objeto.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Socket.h"
#include "RTOS/KernelState.h"
#include "Util/LogLimiter.h"
#include "Util/LoginGuard.h"
#include "Util/SiteGlobals.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using platform::Socket;
using Words = std::vector<std::uint16_t>;

constexpr std::uint16_t kAgentId = 10130;
constexpr std::uint16_t kProbeId = 10160;
constexpr int kAnswerWaitMs = 10000;
constexpr auto kWait = 10s;

// What the agent tells the rest of the console: its answers to the probe's requests and its
// traps.
class Probe : public Objeto {
public:
    struct Event {
        bool trap;
        std::uint16_t code;
        std::uint16_t status;  // answers only
        Words data;
    };

    explicit Probe(Bridge* host) : Objeto(kProbeId, host) { SetTrapListener(true); }
    ~Probe() override { SetHost(nullptr); }

    void Ask(std::uint16_t code, const Words& data = {}) {
        SendIoCtrl(kAgentId, code, data.data(), static_cast<std::uint16_t>(data.size()));
    }

    // The next event that matches, waiting for it; events before it are consumed.
    bool Next(bool trap, std::uint16_t code, Event& out) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, kWait, [&] {
            while (!events_.empty()) {
                Event e = events_.front();
                events_.erase(events_.begin());
                if (e.trap == trap && e.code == code) {
                    out = e;
                    return true;
                }
            }
            return false;
        });
    }

    void OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                        const std::uint16_t* data, std::uint16_t words) override {
        if (origin == kAgentId) Add({false, code, status, Words(data, data + words)});
    }
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override {
        if (origin == kAgentId) Add({true, code, 0, Words(data, data + words)});
    }

private:
    void Add(Event e) {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(std::move(e));
        cv_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Event> events_;
};

// A manager on a loopback address of its own.
class Manager {
public:
    explicit Manager(const char* address) : socket_(Socket::CreateUdp()) {
        bound_ = Socket::Bind(socket_, address, 0);
    }
    ~Manager() { Socket::Close(socket_); }
    bool Bound() const { return bound_; }

    void Send(std::uint16_t port, std::uint32_t type, const char* oid, const char* text = nullptr,
              const char* community = "public") {
        SnmpMessage m;
        m.community.Set(community);
        m.pdu.SetType(type);
        m.pdu.requestId.Set(++requestId_);
        auto b = std::make_unique<SnmpVarBind>();
        b->name.Set(oid);
        if (text != nullptr) b->value.SetString(text);
        m.pdu.bindings.PushFront(std::move(b));
        std::uint32_t n = 0;
        const std::uint8_t* p = m.Encode(n);
        Socket::SendTo(socket_, p, n, "127.0.0.1", port);
    }

    // The error status of the next answer; -1 when none came or it does not decode.
    std::int32_t Answer(int waitMs = kAnswerWaitMs) {
        Socket::PollItem item{socket_, Socket::kReadable, 0};
        if (Socket::Poll(&item, 1, waitMs) <= 0) return -1;
        std::uint8_t bytes[2048];
        std::string from;
        std::uint16_t fromPort = 0;
        const long n = Socket::RecvFrom(socket_, bytes, sizeof bytes, from, fromPort);
        if (n < 2) return -1;
        const std::uint32_t header = 2 + ((bytes[1] & 0x80) != 0 ? (bytes[1] & 0x7F) : 0);
        if (static_cast<std::uint32_t>(n) <= header) return -1;
        auto m = SnmpMessage::FromContents(bytes + header, static_cast<std::uint32_t>(n) - header);
        return m == nullptr ? -1 : m->pdu.errorStatus.Get();
    }

    Socket::Handle Handle() const { return socket_; }
    std::uint16_t Port() const { return Socket::LocalPort(socket_); }

private:
    Socket::Handle socket_;
    bool bound_ = false;
    std::int32_t requestId_ = 0;
};

std::string AddressOf(const Words& record) {
    std::string text;
    for (std::size_t i = 0; i < SnmpServer::kClientListAddressBytes; ++i) {
        const std::uint16_t w = record[1 + i / 2];
        const char c = static_cast<char>((i % 2) == 0 ? (w & 0xFF) : (w >> 8));
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

class SnmpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.Path() + "/Mib/Trap");
        std::filesystem::copy_file(
            std::string(ORVO_SNMP_TEST_MIB_DIR) + "/iso.3.6.1.4.1.500.1.10999.16384.mib",
            dir_.Path() + "/Mib/iso.3.6.1.4.1.500.1.10999.16384.mib");
        SiteGlobals::Set(3, 0, dir_.Dir());
        KernelState::SetRunning(true);
        agentHost_.Start();
        probeHost_.Start();
        probe_ = std::make_unique<Probe>(&probeHost_);
        server_ = std::make_unique<SnmpServer>(kAgentId, &agentHost_);
        // The blocks as the store gives them.
        const Words account = ToolAccount::Words(0, "public", "secret");
        server_->SetMemoria(ParamKey::PARAM_CONTAS, account.data(),
                            static_cast<std::uint16_t>(account.size()));
        const std::uint16_t port[] = {0};
        server_->SetMemoria(ParamKey::PARAM_PORTA, port, 1);
    }
    void TearDown() override {
        server_.reset();
        probe_.reset();
        KernelState::SetRunning(false);
        LoginGuard::SetConsoleBudget(LoginGuard::kDefaultBudget);
    }

    TempDir dir_;
    MiddleWare middleware_;
    ControleDeId ids_{ObjectId::APP_DYNAMIC_FIRST, ObjectId::APP_DYNAMIC_LAST};
    Router agentHost_{"RTR:Geral"};
    Router probeHost_{"RTR:Probe"};
    std::unique_ptr<Probe> probe_;
    std::unique_ptr<SnmpServer> server_;
};

TEST_F(SnmpServerTest, StateClientListAndRemoval) {
    ASSERT_EQ(server_->State(), SnmpServer::kStateRunning);
    Probe::Event e;
    probe_->Ask(IoCtrl::IOCTRL_STATE);
    ASSERT_TRUE(probe_->Next(false, IoCtrl::IOCTRL_STATE, e));
    EXPECT_EQ(e.status, SnmpServer::kStateRunning);

    Manager two("127.0.0.2");
    Manager three("127.0.0.3");
    if (!two.Bound() || !three.Bound()) GTEST_SKIP() << "no loopback addresses besides 127.0.0.1";
    for (Manager* m : {&two, &three}) {
        m->Send(server_->Port(), SnmpPdu::kGetRequest, "iso.3.6.1.2.1.1.1.0");
        ASSERT_EQ(m->Answer(), SnmpPdu::kNoError);
    }

    probe_->Ask(IoCtrl::IOCTRL_LIST_CLIENTS);
    ASSERT_TRUE(probe_->Next(true, Trap::TRAP_CLIENT_LIST, e));
    ASSERT_EQ(e.data.size(), 2 * SnmpServer::kClientListWords);
    const Words first(e.data.begin(), e.data.begin() + SnmpServer::kClientListWords);
    const Words second(e.data.begin() + SnmpServer::kClientListWords, e.data.end());
    EXPECT_EQ(AddressOf(first), "127.0.0.2");
    EXPECT_EQ(AddressOf(second), "127.0.0.3");
    EXPECT_EQ(first[0], server_->FindClient("127.0.0.2")->GetId());
    ASSERT_TRUE(probe_->Next(false, IoCtrl::IOCTRL_LIST_CLIENTS, e));
    EXPECT_EQ(e.status, 1);

    // Removal: done, or no such client; the list goes out again each time one leaves.
    const struct {
        Words data;
        std::uint16_t status;
        std::size_t left;
    } removals[] = {
        {{first[0]}, 1, 1},
        {{first[0]}, 2, 1},
        {{}, 2, 1},
        {{second[0]}, 1, 0},
    };
    for (const auto& r : removals) {
        probe_->Ask(IoCtrl::IOCTRL_DISCONNECT, r.data);
        if (r.status == 1) {
            ASSERT_TRUE(probe_->Next(true, Trap::TRAP_CLIENT_LIST, e));
            EXPECT_EQ(e.data.size(), r.left * SnmpServer::kClientListWords);
        }
        ASSERT_TRUE(probe_->Next(false, IoCtrl::IOCTRL_DISCONNECT, e));
        EXPECT_EQ(e.status, r.status);
        EXPECT_EQ(server_->ClientCount(), r.left);
    }
    // The last client gone: the agent is stopped until the next peer.
    EXPECT_EQ(server_->State(), SnmpServer::kStateStopped);

    // A removed peer that comes back gets a new client and is answered.
    two.Send(server_->Port(), SnmpPdu::kGetRequest, "iso.3.6.1.2.1.1.1.0");
    EXPECT_EQ(two.Answer(), SnmpPdu::kNoError);
    EXPECT_EQ(server_->ClientCount(), 1u);
}

TEST_F(SnmpServerTest, PendingRequestAnswersGenErrWhenItsClientIsRemoved) {
    Manager four("127.0.0.4");
    if (!four.Bound()) GTEST_SKIP() << "no loopback addresses besides 127.0.0.1";
    four.Send(server_->Port(), SnmpPdu::kSetRequest, SnmpClient::kLoginOid, "secret");
    ASSERT_EQ(four.Answer(), SnmpPdu::kNoError);
    // Application 10999 does not exist: the block read stays unanswered.
    four.Send(server_->Port(), SnmpPdu::kGetRequest, "iso.3.6.1.4.1.500.1.10999.16384.1.1.0");
    SnmpClient* client = server_->FindClient("127.0.0.4");
    ASSERT_NE(client, nullptr);
    for (int i = 0; i < 500 && client->PendingProcesses() == 0; ++i)
        Task::Sleep(10);
    ASSERT_EQ(client->PendingProcesses(), 1u);
    const auto asked = std::chrono::steady_clock::now();
    probe_->Ask(IoCtrl::IOCTRL_DISCONNECT, {client->GetId()});
    EXPECT_EQ(four.Answer(), SnmpPdu::kGenErr);
    // Well before the request's own time-out, 3 s unless a test sets it.
    EXPECT_EQ(SnmpProcess::TimeoutMs(), 3000u);
    EXPECT_LT(std::chrono::steady_clock::now() - asked,
              std::chrono::milliseconds(SnmpProcess::TimeoutMs()));
}

// Waits for `done`, looking again every few milliseconds, for up to kWait.
template <typename Pred>
bool Eventually(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Task::Sleep(5);
    }
    return true;
}

// A trap destination on 127.0.0.1: a socket of the test, made the agent's only destination.
class TrapDestination {
public:
    explicit TrapDestination(SnmpServer& server) : socket_("127.0.0.1") {
        Words record(SnmpServer::kDestinationWords, 0);
        record[0] = socket_.Port();
        const std::string address = "127.0.0.1";
        for (std::size_t i = 0; i < address.size(); ++i)
            record[1 + i / 2] |= static_cast<std::uint16_t>(address[i]) << (8 * (i % 2));
        server.SetMemoria(ParamKey::PARAM_TRAP_DESTINOS, record.data(),
                          static_cast<std::uint16_t>(record.size()));
    }

    // A trap waits to be taken.
    bool Pending() {
        Socket::PollItem item{socket_.Handle(), Socket::kReadable, 0};
        return Socket::Poll(&item, 1, 0) == 1;
    }

    // The generic-trap of the next trap; -1 when none comes.
    std::int32_t Take() {
        Socket::PollItem item{socket_.Handle(), Socket::kReadable, 0};
        if (Socket::Poll(&item, 1, kAnswerWaitMs) != 1) return -1;
        std::uint8_t bytes[1024];
        std::string from;
        std::uint16_t fromPort = 0;
        const long got = Socket::RecvFrom(socket_.Handle(), bytes, sizeof bytes, from, fromPort);
        if (got <= 0) return -1;
        BER_Buffer buffer(bytes, static_cast<std::uint32_t>(got));
        SnmpTrap trap;
        Decode(trap, buffer);
        EXPECT_EQ(trap.community.Octets(), SnmpServer::kDefaultTrapCommunity);
        return trap.pdu.genericTrap.Get();
    }

private:
    Manager socket_;
};

// Unknown communities are never answered; they are counted and reported to the trap destination
// as authenticationFailure (at most one a second), and five in a row hold an address never
// accepted off for 1 s (on a clock that only the test moves), doubling while it keeps failing up
// to 30 s. Once its community is accepted, wrong ones in its name hold it no more. Wrong login
// passwords hold only its logins off, the same way.
TEST_F(SnmpServerTest, GuessingPeersAreDroppedAndHeldOff) {
    Manager guesser("127.0.0.6");
    if (!guesser.Bound()) GTEST_SKIP() << "no loopback addresses besides 127.0.0.1";
    TrapDestination traps(*server_);
    server_->FreezeHoldOffClock();
    const std::uint16_t port = server_->Port();
    const char* sysDescr = "iso.3.6.1.2.1.1.1.0";
    std::uint64_t refused = 0;
    const auto guess = [&] {
        guesser.Send(port, SnmpPdu::kGetRequest, sysDescr, nullptr, "guess");
        ++refused;
        return Eventually([&] { return server_->RefusedCommunities() == refused; });
    };
    for (int n = 1; n <= 5; ++n)
        ASSERT_TRUE(guess()) << n;
    // The destination hears of the first; the others, within the same second, are counted.
    EXPECT_EQ(traps.Take(), SnmpTrapPdu::kAuthenticationFailure);
    EXPECT_EQ(server_->AuthTrapsSent(), 1u);
    EXPECT_EQ(server_->AuthTrapsLeftOut(), 4u);
    EXPECT_EQ(guesser.Answer(200), -1) << "an unknown community is never answered";
    // Held off: even the right community is dropped, until the hold ends.
    std::uint64_t held = 0;
    const auto dropped = [&](std::uint32_t type, const char* oid, const char* text) {
        guesser.Send(port, type, oid, text);
        ++held;
        return Eventually([&] { return server_->HeldOffDatagrams() == held; });
    };
    EXPECT_TRUE(dropped(SnmpPdu::kGetRequest, sysDescr, nullptr));
    server_->MoveHoldOffClock(0.5);
    EXPECT_TRUE(dropped(SnmpPdu::kGetRequest, sysDescr, nullptr));
    // The hold over, one more failure in a row holds it twice as long; a second later the
    // destination hears of it again.
    server_->MoveHoldOffClock(1);
    ASSERT_TRUE(guess());
    EXPECT_EQ(traps.Take(), SnmpTrapPdu::kAuthenticationFailure);
    server_->MoveHoldOffClock(1.5);
    EXPECT_TRUE(dropped(SnmpPdu::kGetRequest, sysDescr, nullptr));
    // Failures in a row past each hold: 1, 2, 4, 8, 16 s, then 30 s at most.
    for (int n = 0; n < 10; ++n) {
        server_->MoveHoldOffClock(SnmpServer::kMaxHoldSeconds + 1);
        ASSERT_TRUE(guess()) << n;
    }
    server_->MoveHoldOffClock(SnmpServer::kMaxHoldSeconds - 0.5);
    EXPECT_TRUE(dropped(SnmpPdu::kGetRequest, sysDescr, nullptr));
    server_->MoveHoldOffClock(1);
    guesser.Send(port, SnmpPdu::kGetRequest, sysDescr);
    EXPECT_EQ(guesser.Answer(), SnmpPdu::kNoError);
    // Accepted: wrong communities in its name hold it no more.
    for (int n = 0; n < 10; ++n)
        ASSERT_TRUE(guess()) << n;
    guesser.Send(port, SnmpPdu::kGetRequest, sysDescr);
    EXPECT_EQ(guesser.Answer(), SnmpPdu::kNoError);
    EXPECT_EQ(server_->HeldOffDatagrams(), held);

    // Passwords: four wrong logins answer badValue, the fifth too and holds the address's logins
    // off; its other requests are still answered.
    for (int n = 1; n <= 5; ++n) {
        guesser.Send(port, SnmpPdu::kSetRequest, SnmpClient::kLoginOid, "guess");
        EXPECT_EQ(guesser.Answer(), SnmpPdu::kBadValue) << n;
    }
    EXPECT_TRUE(dropped(SnmpPdu::kSetRequest, SnmpClient::kLoginOid, "secret"));
    EXPECT_EQ(guesser.Answer(200), -1);
    guesser.Send(port, SnmpPdu::kGetRequest, sysDescr);
    EXPECT_EQ(guesser.Answer(), SnmpPdu::kNoError);
    server_->MoveHoldOffClock(SnmpServer::kFirstHoldSeconds + 0.5);
    guesser.Send(port, SnmpPdu::kSetRequest, SnmpClient::kLoginOid, "secret");
    EXPECT_EQ(guesser.Answer(), SnmpPdu::kNoError);
    EXPECT_TRUE(server_->FindClient("127.0.0.6")->SessionOpen());
}

// A held address's datagrams are dropped unchecked, but they are still guesses: the destination
// hears of them once a second for as long as they come, and only once within a second.
TEST_F(SnmpServerTest, TrapsKeepComingWhileAHeldAddressGuesses) {
    Manager guesser("127.0.0.7");
    if (!guesser.Bound()) GTEST_SKIP() << "no loopback addresses besides 127.0.0.1";
    TrapDestination traps(*server_);
    server_->FreezeHoldOffClock();
    const std::uint16_t port = server_->Port();
    const char* sysDescr = "iso.3.6.1.2.1.1.1.0";
    std::uint64_t refused = 0;
    // Failures in a row, each past the hold before it: holds of 1, 2 and 4 s, then one of 8 s.
    for (int n = 1; n <= 8; ++n) {
        if (n > 5) server_->MoveHoldOffClock(SnmpServer::kFirstHoldSeconds * (1 << (n - 6)) + 0.1);
        guesser.Send(port, SnmpPdu::kGetRequest, sysDescr, nullptr, "guess");
        ++refused;
        ASSERT_TRUE(Eventually([&] { return server_->RefusedCommunities() == refused; })) << n;
    }
    std::uint64_t sent = server_->AuthTrapsSent();
    std::uint64_t held = server_->HeldOffDatagrams();
    // The traps of the refusals so far.
    do {
        ASSERT_EQ(traps.Take(), SnmpTrapPdu::kAuthenticationFailure);
    } while (traps.Pending());
    for (int second = 1; second <= 6; ++second) {
        server_->MoveHoldOffClock(SnmpServer::kAuthTrapIntervalSeconds + 0.01);
        for (int n = 0; n < 3; ++n) {
            guesser.Send(port, SnmpPdu::kGetRequest, sysDescr, nullptr, "guess");
            ++held;
            ASSERT_TRUE(Eventually([&] { return server_->HeldOffDatagrams() == held; })) << second;
        }
        EXPECT_EQ(traps.Take(), SnmpTrapPdu::kAuthenticationFailure) << second;
        EXPECT_EQ(server_->AuthTrapsSent(), ++sent) << second;
    }
    EXPECT_EQ(server_->RefusedCommunities(), refused) << "every one of them was held";
}

// A wrong login password is a line at the default level; the lines of every address share one
// budget of lines a minute (a line's cause never names an address), so a guess from each of many
// addresses cannot write one line each.
TEST_F(SnmpServerTest, WrongPasswordLinesOfManyAddressesShareOneBudget) {
    // Over two periods of the log at most, should one end during the test.
    constexpr int kAddresses = 2 * static_cast<int>(LogLimiter::kLinesPerCause) + 5;
    std::vector<std::unique_ptr<Manager>> guessers;
    for (int n = 1; n <= kAddresses; ++n) {
        const std::string address = "127.0.4." + std::to_string(n);
        guessers.push_back(std::make_unique<Manager>(address.c_str()));
        if (!guessers.back()->Bound()) GTEST_SKIP() << "no loopback address " << address;
    }
    // Here every password is checked: the budget across addresses has a test of its own.
    LoginGuard::SetConsoleBudget(0);
    DebugCapture log;
    for (auto& g : guessers) {
        g->Send(server_->Port(), SnmpPdu::kSetRequest, SnmpClient::kLoginOid, "guess");
        EXPECT_EQ(g->Answer(), SnmpPdu::kBadValue);
    }
    int written = 0;
    for (const std::string& line : log.PrintedLines()) {
        if (line.find("SNMP: login de 127.0.4.") != std::string::npos &&
            line.find("recusado: senha errada") != std::string::npos)
            ++written;
    }
    EXPECT_GE(written, 1);
    EXPECT_LT(written, kAddresses);
}

// Anyone can forge a manager's address. Wrong communities in the name of a manager answered
// before hold nothing: while they arrive, and after, its requests are answered. Being a trap
// destination lifts no hold: wrong login passwords from its address are held off like any
// other's, and the right one from another address still opens a session.
TEST_F(SnmpServerTest, ForgedRefusalsDoNotStopAKnownManagerAndATrapDestinationIsNoExemption) {
    TrapDestination traps(*server_);
    Manager manager("127.0.0.1");  // the trap destination's address
    Manager other("127.0.0.7");
    if (!other.Bound()) GTEST_SKIP() << "no loopback addresses besides 127.0.0.1";
    server_->FreezeHoldOffClock();
    const std::uint16_t port = server_->Port();
    const char* sysDescr = "iso.3.6.1.2.1.1.1.0";
    manager.Send(port, SnmpPdu::kGetRequest, sysDescr);
    ASSERT_EQ(manager.Answer(), SnmpPdu::kNoError);
    // 12 polls, each after 25 forged wrong communities in its name.
    std::uint64_t forged = 0;
    int answered = 0;
    for (int poll = 0; poll < 12; ++poll) {
        for (int n = 0; n < 25; ++n)
            manager.Send(port, SnmpPdu::kGetRequest, sysDescr, nullptr, "forged");
        forged += 25;
        ASSERT_TRUE(Eventually([&] { return server_->RefusedCommunities() == forged; })) << poll;
        manager.Send(port, SnmpPdu::kGetRequest, sysDescr);
        answered += manager.Answer() == SnmpPdu::kNoError ? 1 : 0;
        server_->MoveHoldOffClock(0.5);
    }
    EXPECT_EQ(answered, 12);
    EXPECT_EQ(server_->HeldOffDatagrams(), 0u);

    // 200 wrong logins from the destination's address: the first kFreeFailures + 1 are checked
    // (badValue), the others dropped unchecked while the hold lasts.
    int checked = 0;
    for (int n = 0; n < 200; ++n) {
        manager.Send(port, SnmpPdu::kSetRequest, SnmpClient::kLoginOid, "guess");
        if (n <= SnmpServer::kFreeFailures) {
            EXPECT_EQ(manager.Answer(), SnmpPdu::kBadValue) << n;
            ++checked;
        }
    }
    ASSERT_TRUE(Eventually([&] { return server_->HeldOffDatagrams() == 200u - checked; }));
    EXPECT_EQ(manager.Answer(200), -1) << "held logins are not answered";
    EXPECT_LE(checked, 20);
    other.Send(port, SnmpPdu::kSetRequest, SnmpClient::kLoginOid, "secret");
    EXPECT_EQ(other.Answer(), SnmpPdu::kNoError);
    EXPECT_TRUE(server_->FindClient("127.0.0.7")->SessionOpen());
    // The trap destination still gets its traps.
    EXPECT_EQ(traps.Take(), SnmpTrapPdu::kAuthenticationFailure);
}

// A hundred addresses under a wrong community: no client is made for any of them, the trap
// destination gets a bounded number of authenticationFailure traps (one a second, the rest
// counted), and a new manager with the right community is answered.
TEST_F(SnmpServerTest, StrangersUnderAWrongCommunityLeaveNothingBehind) {
    TrapDestination traps(*server_);
    std::vector<std::unique_ptr<Manager>> strangers;
    for (int n = 1; n <= 100; ++n) {
        const std::string address = "127.0.3." + std::to_string(n);
        strangers.push_back(std::make_unique<Manager>(address.c_str()));
        if (!strangers.back()->Bound()) GTEST_SKIP() << "no loopback address " << address;
    }
    const std::size_t clients = server_->ClientCount();  // the destination's
    const std::uint16_t port = server_->Port();
    server_->FreezeHoldOffClock();  // all within one second
    for (auto& s : strangers)
        s->Send(port, SnmpPdu::kGetRequest, "iso.3.6.1.2.1.1.1.0", nullptr, "wrong");
    ASSERT_TRUE(Eventually([&] { return server_->RefusedCommunities() == 100; }));
    EXPECT_EQ(server_->ClientCount(), clients);
    EXPECT_EQ(server_->AuthTrapsSent(), 1u);
    EXPECT_EQ(server_->AuthTrapsLeftOut(), 99u);
    EXPECT_EQ(traps.Take(), SnmpTrapPdu::kAuthenticationFailure);
    EXPECT_EQ(server_->HeldOffDatagrams(), 0u);
    // The next second, the next refusal is reported again.
    server_->MoveHoldOffClock(SnmpServer::kAuthTrapIntervalSeconds);
    strangers[0]->Send(port, SnmpPdu::kGetRequest, "iso.3.6.1.2.1.1.1.0", nullptr, "wrong");
    ASSERT_TRUE(Eventually([&] { return server_->RefusedCommunities() == 101; }));
    EXPECT_EQ(traps.Take(), SnmpTrapPdu::kAuthenticationFailure);
    EXPECT_EQ(server_->AuthTrapsSent(), 2u);

    Manager fresh("127.0.0.8");
    ASSERT_TRUE(fresh.Bound());
    fresh.Send(port, SnmpPdu::kGetRequest, "iso.3.6.1.2.1.1.1.0");
    EXPECT_EQ(fresh.Answer(), SnmpPdu::kNoError);
    EXPECT_EQ(server_->ClientCount(), clients + 1);
}

// No budget across addresses: a wrong community from each of 40 addresses (their sources could
// all be forged) changes nothing for a manager never answered before, whatever the console's
// budget says.
TEST_F(SnmpServerTest, WrongCommunitiesFromManyAddressesSpendNothingOthersMeet) {
    std::vector<std::unique_ptr<Manager>> forgers;
    for (int n = 1; n <= 40; ++n) {
        const std::string address = "127.0.4." + std::to_string(n);
        forgers.push_back(std::make_unique<Manager>(address.c_str()));
        if (!forgers.back()->Bound()) GTEST_SKIP() << "no loopback address " << address;
    }
    Manager fresh("127.0.4.101");
    ASSERT_TRUE(fresh.Bound());
    LoginGuard::SetConsoleBudget(4);
    server_->FreezeHoldOffClock();
    const std::uint16_t port = server_->Port();
    const char* sysDescr = "iso.3.6.1.2.1.1.1.0";
    for (auto& f : forgers)
        f->Send(port, SnmpPdu::kGetRequest, sysDescr, nullptr, "forged");
    ASSERT_TRUE(Eventually([&] { return server_->RefusedCommunities() == 40; }));
    int answered = 0;
    for (int n = 0; n < 5; ++n) {
        fresh.Send(port, SnmpPdu::kGetRequest, sysDescr);
        answered += fresh.Answer() == SnmpPdu::kNoError ? 1 : 0;
    }
    EXPECT_EQ(answered, 5);
    EXPECT_EQ(server_->HeldOffDatagrams(), 0u);
}

// A manager's good standing survives a restart of the agent: forged wrong communities in its
// name do not hold the restarted agent off it, while an address never accepted is held.
TEST_F(SnmpServerTest, AKnownManagerKeepsItsStandingAcrossARestart) {
    Manager known("127.0.0.9");
    Manager stranger("127.0.0.10");
    if (!known.Bound() || !stranger.Bound()) GTEST_SKIP() << "no loopback addresses";
    const char* sysDescr = "iso.3.6.1.2.1.1.1.0";
    known.Send(server_->Port(), SnmpPdu::kGetRequest, sysDescr);
    ASSERT_EQ(known.Answer(), SnmpPdu::kNoError);
    EXPECT_TRUE(
        std::filesystem::exists(dir_.Path() + "/Conhecidos/" + SnmpServer::kCommunityStandingFile));
    server_.reset();
    server_ = std::make_unique<SnmpServer>(kAgentId, &agentHost_);
    const Words account = ToolAccount::Words(0, "public", "secret");
    server_->SetMemoria(ParamKey::PARAM_CONTAS, account.data(),
                        static_cast<std::uint16_t>(account.size()));
    const std::uint16_t zero[] = {0};
    server_->SetMemoria(ParamKey::PARAM_PORTA, zero, 1);
    ASSERT_TRUE(Eventually([&] { return server_->Port() != 0; }));
    server_->FreezeHoldOffClock();
    const std::uint16_t port = server_->Port();
    for (Manager* m : {&known, &stranger}) {
        for (int n = 0; n < 10; ++n)
            m->Send(port, SnmpPdu::kGetRequest, sysDescr, nullptr, "forged");
    }
    ASSERT_TRUE(Eventually(
        [&] { return server_->RefusedCommunities() + server_->HeldOffDatagrams() == 20; }));
    known.Send(port, SnmpPdu::kGetRequest, sysDescr);
    EXPECT_EQ(known.Answer(), SnmpPdu::kNoError);
    stranger.Send(port, SnmpPdu::kGetRequest, sysDescr);
    EXPECT_EQ(stranger.Answer(200), -1) << "held off";
}

// The reads an application holds, made before the application is on its host's thread.
struct HeldReads {
    std::mutex mutex;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> held;  // origin, block
    int reads = 0;
};

// An application that holds the reads of its block until the test answers them.
class HeldBlockOwner : public Objeto {
public:
    static constexpr std::uint16_t kId = 10998;
    HeldBlockOwner(Bridge* host, HeldReads& reads) : Objeto(kId, host), reads_(reads) {}
    ~HeldBlockOwner() override { SetHost(nullptr); }
    void OnReadMemoria(std::uint16_t origin, std::uint16_t bloco) override {
        std::lock_guard<std::mutex> guard(reads_.mutex);
        reads_.held.push_back({origin, bloco});
        ++reads_.reads;
    }
    int Reads() {
        std::lock_guard<std::mutex> guard(reads_.mutex);
        return reads_.reads;
    }
    // Answers every read held with a block of one word.
    void AnswerAll(std::uint16_t value) {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> held;
        {
            std::lock_guard<std::mutex> guard(reads_.mutex);
            held.swap(reads_.held);
        }
        for (const auto& [origin, bloco] : held) {
            const std::uint16_t p[] = {Status::STATUS_OK, kId, bloco, 1, value};
            SendAplicacao(origin, Status::AnswerOf(Apl::APL_READ), p, 5);
        }
    }

private:
    HeldReads& reads_;
};

// Requests of one peer that need a block whose read is out take that read's answer; after the
// agent writes the block, the next request reads it again.
TEST_F(SnmpServerTest, RequestsShareTheReadOfABlockUntilItIsWritten) {
    // The module of the test's block owner: one read-write word.
    {
        std::ifstream in(std::string(ORVO_SNMP_TEST_MIB_DIR) +
                         "/iso.3.6.1.4.1.500.1.10999.16384.mib");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.replace(text.find("500 1 10999"), 11, "500 1 10998");
        text.replace(text.find("read-only"), 9, "read-write");
        std::ofstream(dir_.Path() + "/Mib/iso.3.6.1.4.1.500.1.10998.16384.mib") << text;
    }
    HeldReads reads;
    HeldBlockOwner owner(&probeHost_, reads);
    Manager m("127.0.0.1");
    m.Send(server_->Port(), SnmpPdu::kSetRequest, SnmpClient::kLoginOid, "secret");
    ASSERT_EQ(m.Answer(), SnmpPdu::kNoError);
    const char* oid = "iso.3.6.1.4.1.500.1.10998.16384.1.1.0";
    SnmpClient* client = server_->FindClient("127.0.0.1");
    ASSERT_NE(client, nullptr);
    for (std::size_t n = 1; n <= 3; ++n) {
        m.Send(server_->Port(), SnmpPdu::kGetRequest, oid);
        ASSERT_TRUE(Eventually([&] { return client->PendingProcesses() == n; }));
    }
    EXPECT_TRUE(Eventually([&] { return owner.Reads() == 1; }));
    owner.AnswerAll(161);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(m.Answer(), SnmpPdu::kNoError) << n;
    EXPECT_EQ(owner.Reads(), 1);

    // A Set (its block from that read, or read again when that one is old) writes the block.
    m.Send(server_->Port(), SnmpPdu::kSetRequest, oid, "200");
    std::int32_t status = -1;
    ASSERT_TRUE(Eventually([&] {
        owner.AnswerAll(161);
        status = m.Answer(10);
        return status != -1;
    }));
    EXPECT_EQ(status, SnmpPdu::kNoError);
    // The next Get reads the block again and answers what the application now holds.
    const int before = owner.Reads();
    m.Send(server_->Port(), SnmpPdu::kGetRequest, oid);
    ASSERT_TRUE(Eventually([&] { return owner.Reads() == before + 1; }));
    owner.AnswerAll(200);
    EXPECT_EQ(m.Answer(), SnmpPdu::kNoError);
}

}  // namespace
