// Applications against the real store: the start handshake, reads and writes of blocks,
// defaults, subscriptions and the store's notices.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Firmware/DataBank.h"
#include "MiddleWare/Aplicacao.h"
#include "MiddleWare/MiddleWare.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"
#include "MiddleWareWorld.h"
#include "RTOS/KernelState.h"
#include "Util/SiteGlobals.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace {

// kApp is the application under test; kProber is the application that sends it requests and
// records what comes back.
constexpr std::uint16_t kApp = 10100;
constexpr std::uint16_t kProber = 10200;
// 0x4000 is 16384 in the log lines and 0x4001 is 16385.
constexpr std::uint16_t kList = 0x4000;   // has a default
constexpr std::uint16_t kOther = 0x4001;  // has none

// Formats n words as [a,b,...]; n of 0 gives [].
std::string Words(const std::uint16_t* d, std::uint16_t n) {
    std::string s = "[";
    for (std::uint16_t i = 0; i < n; ++i)
        s += (i ? "," : "") + std::to_string(d[i]);
    return s + "]";
}

class TestApp : public Aplicacao {
public:
    TestApp(Bridge* host, EventLog& log) : Aplicacao(kApp, host), log_(log) {
        // Each block is registered with the vector that holds its words, and the tests read those
        // vectors to see what the application holds.
        AddMemoria(kList, list);
        AddMemoria(kOther, other);
    }
    // Detaches from the host while the derived object is still whole, before Aplicacao's
    // destructor runs.
    ~TestApp() override { SetHost(nullptr); }

    std::vector<std::uint16_t> list;
    std::vector<std::uint16_t> other;

protected:
    void OnStart() override {
        // Base OnStart runs first, so "start" is logged only after it returns.
        Aplicacao::OnStart();
        log_.Add("start");
    }
    void OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* d, std::uint16_t n) override {
        log_.Add("changed " + std::to_string(bloco) + Words(d, n));
    }
    bool GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) override {
        // Only kList has a default, {7,8}. Returning false for kOther leaves that block empty at
        // start, which logs "changed 16385[]".
        if (bloco != kList) return false;
        out = {7, 8};
        return true;
    }
    // Records the answer to RequestReadMemoria: the application asked, the block, the status and
    // the words.
    void OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* d,
                             std::uint16_t n, std::uint16_t status) override {
        log_.Add("read answer " + std::to_string(app) + " " + std::to_string(bloco) + " " +
                 std::to_string(status) + Words(d, n));
    }

private:
    EventLog& log_;
};

// Another application's side: records every kind-3 message that reaches it.
class Prober : public Aplicacao {
public:
    Prober(Bridge* host, EventLog& log) : Aplicacao(kProber, host), log_(log) {}
    ~Prober() override { SetHost(nullptr); }
    void OnAplicacaoCommand(std::uint16_t origin, std::uint16_t code, const std::uint16_t* d,
                            std::uint16_t n) override {
        // Each command is logged as "prober <origin> <code>[words]", and the tests wait for these
        // lines.
        log_.Add("prober " + std::to_string(origin) + " " + std::to_string(code) + Words(d, n));
    }

private:
    EventLog& log_;
};

class AplicacaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the site at the temporary directory, where Ini() names the file the store reads
        // blocks from.
        SiteGlobals::Set(3, 0, dir_.Dir());
        // Set running before the hosts start, because HostsTest shows that nothing is delivered
        // while the kernel is stopped.
        KernelState::SetRunning(true);
        appHost_.Start();
        proberHost_.Start();
    }
    void TearDown() override {
        // The applications are detached and destroyed before the running flag is cleared. The
        // hosts and the store go later, as members, in reverse declaration order.
        app_.reset();
        prober_.reset();
        KernelState::SetRunning(false);
    }
    void Build() {
        app_ = std::make_unique<TestApp>(&appHost_, log_);
        prober_ = std::make_unique<Prober>(&proberHost_, log_);
    }
    void StartApp() {
        const std::uint16_t now[] = {Apl::START_NOW};
        // The start command is sent from APP_STARTUP's id with START_NOW as its one word. The wait
        // for "start" makes every start-time change visible before the test goes on.
        Mensagens::Send(nullptr, ObjectId::APP_STARTUP, kApp, MSG_APLICACAO, Apl::APL_START, now,
                        1);
        ASSERT_TRUE(log_.WaitFor("start"));
    }
    // From the prober to the application.
    void Ask(std::uint16_t code, std::vector<std::uint16_t> payload) {
        // The payload's first words name the application and block the request is about, as the
        // tests build them.
        prober_->SendAplicacao(kApp, code, payload.data(),
                               static_cast<std::uint16_t>(payload.size()));
    }
    std::string Ini() { return dir_.Dir() + "Orvo.ini"; }

    TempDir dir_;
    MiddleWare middleware_;
    DataBank bank_;
    EventLog log_;
    Router appHost_{"Apps"};
    Router proberHost_{"Prober"};
    std::unique_ptr<TestApp> app_;
    std::unique_ptr<Prober> prober_;
};

TEST_F(AplicacaoTest, StartTakesDefaultsForBlocksTheStoreDoesNotHoldAndStartsOnce) {
    Build();
    StartApp();
    // Both blocks are settled before OnStart logs: kList from its default and kOther empty.
    const std::vector<std::string> expected = {"changed 16384[7,8]", "changed 16385[]", "start"};
    EXPECT_EQ(log_.Lines(), expected);
    EXPECT_EQ(app_->list, (std::vector<std::uint16_t>{7, 8}));
    EXPECT_TRUE(app_->IsStarted());
    // A second APL_START reads nothing and does not start it again.
    const std::uint16_t now[] = {Apl::START_NOW};
    Mensagens::Send(nullptr, ObjectId::APP_STARTUP, kApp, MSG_APLICACAO, Apl::APL_START, now, 1);
    // The second APL_START is sent first, so by the time the default answer reaches the prober it
    // has been handled without logging a second start. Status 3 with no words means there is no
    // default; compare status 1 for kList.
    Ask(Apl::APL_GET_DEFAULT, {kApp, kOther, 0, 0, 0});
    ASSERT_TRUE(log_.WaitFor("prober 10100 32770[3,10100,16385,0,0]"));
    EXPECT_EQ(log_.Count("start"), 1u);
}

TEST_F(AplicacaoTest, StartTakesStoredWords) {
    // Each key names a block in hex and holds hex words, the first being the count. 0001002A is
    // one word, 0x2A = 42. 00020001FFFF is two words, 1 and 0xFFFF.
    std::ofstream(Ini()) << "[Application10100]\r\nKey4000=0001002A\r\nKey4001=00020001FFFF\r\n";
    Build();
    StartApp();
    EXPECT_EQ(app_->list, (std::vector<std::uint16_t>{42}));
    EXPECT_EQ(app_->other, (std::vector<std::uint16_t>{1, 0xFFFF}));
}

TEST_F(AplicacaoTest, ReadOfALoadedBlockIsAnsweredFromMemory) {
    Build();
    StartApp();
    // The file changes behind the application's back: the answer still comes from memory.
    std::ofstream(Ini()) << "[Application10100]\r\nKey4000=00010063\r\n";
    Ask(Apl::APL_READ, {kApp, kList, 0, 0, 0});
    // The answer is still 7,8, not 0x63. The payload is status 1, the application, the block, the
    // count 2, the words, then a closing 0.
    ASSERT_TRUE(log_.WaitFor("prober 10100 32772[1,10100,16384,2,7,8,0]"));
    // A block the application did not register is read from the store, which answers itself.
    Ask(Apl::APL_READ, {kApp, 0x4005, 0, 0, 0});
    // 0x4005 is 16389. This answer comes from origin 102, not from the application, with status 3
    // and no words.
    ASSERT_TRUE(log_.WaitFor("prober 102 32772[3,10100,16389,0,0]"));
}

TEST_F(AplicacaoTest, WriteGoesThroughTheStoreAndReachesSubscribers) {
    Build();
    StartApp();
    Ask(Apl::APL_SUBSCRIBE, {0, kProber, 0, 0, 0});
    // Subscribing twice keeps two entries, so each notice of a write reaches the prober twice.
    Ask(Apl::APL_SUBSCRIBE, {0, kProber, 0, 0, 0});
    Ask(Apl::APL_WRITE, {kApp, kList, 3, 0, 1, 2, 3, 0});
    // The store confirms the write from origin 102 with status 1. The kind-9 notice then reaches
    // the prober once per subscription entry.
    ASSERT_TRUE(log_.WaitFor("prober 102 32773[1,10100,16384,0,0]"));
    ASSERT_TRUE(log_.WaitFor("prober 10100 9[1,10100,16384,3,1,2,3,0]", 2));
    EXPECT_EQ(app_->list, (std::vector<std::uint16_t>{1, 2, 3}));
    // The application's own change handler runs once per write, not once per subscriber.
    EXPECT_EQ(log_.Count("changed 16384[1,2,3]"), 1u);
    // One unsubscribe removes one of the two entries.
    Ask(Apl::APL_UNSUBSCRIBE, {0, kProber, 0, 0, 0});
    Ask(Apl::APL_WRITE, {kApp, kList, 1, 0, 9, 0});
    ASSERT_TRUE(log_.WaitFor("prober 10100 9[1,10100,16384,1,9,0]"));
    // After the unsubscribe the notice arrives once, while the store's confirmation line, now
    // logged twice, shows the second write's handling is done.
    ASSERT_TRUE(log_.WaitFor("prober 102 32773[1,10100,16384,0,0]", 2));
    EXPECT_EQ(log_.Count("prober 10100 9[1,10100,16384,1,9,0]"), 1u);
    EXPECT_EQ(app_->Subscribers(), std::vector<std::uint16_t>{kProber});
}

TEST_F(AplicacaoTest, ClearGivesTheDefaultBackAndDefaultsAreAnswered) {
    Build();
    StartApp();
    Ask(Apl::APL_WRITE, {kApp, kList, 1, 0, 5, 0});
    ASSERT_TRUE(log_.WaitFor("changed 16384[5]"));
    // Clearing kList makes the application take its default again, so the block goes back to 7,8.
    Ask(Apl::APL_CLEAR, {kApp, kList, 0, 0, 0});
    ASSERT_TRUE(log_.WaitFor("prober 102 32771[3,10100,16384,0,0]"));
    ASSERT_TRUE(log_.WaitFor("changed 16384[7,8]", 2));
    Ask(Apl::APL_GET_DEFAULT, {kApp, kList, 0, 0, 0});
    ASSERT_TRUE(log_.WaitFor("prober 10100 32770[1,10100,16384,2,7,8,0]"));
}

TEST_F(AplicacaoTest, StoreNoticesForAnotherApplicationAndStoreErrorsChangeNothing) {
    Build();
    StartApp();
    DebugCapture capture(true);
    // A notice with status 1 for application 10999 names another application, and kList must stay
    // 7,8.
    const std::uint16_t foreign[] = {1, 10999, kList, 1, 77, 0};
    Mensagens::Send(nullptr, ObjectId::APP_STORE, kApp, MSG_APLICACAO, Apl::APL_SET, foreign, 6);
    // A leading status of 2 makes both the set and the reset notices log an error and change
    // nothing.
    const std::uint16_t failed[] = {2, kApp, kList, 0, 0};
    Mensagens::Send(nullptr, ObjectId::APP_STORE, kApp, MSG_APLICACAO, Apl::APL_SET, failed, 5);
    Mensagens::Send(nullptr, ObjectId::APP_STORE, kApp, MSG_APLICACAO, Apl::APL_RESET, failed, 5);
    // A short notice is dropped with a log line, and a length word is clamped.
    const std::uint16_t shortSet[] = {1, kApp, kList};
    Mensagens::Send(nullptr, ObjectId::APP_STORE, kApp, MSG_APLICACAO, Apl::APL_SET, shortSet, 3);
    // The notice claims 500 words but carries two, so only 4 and 5 are taken.
    const std::uint16_t longClaim[] = {1, kApp, kOther, 500, 4, 5};
    Mensagens::Send(nullptr, ObjectId::APP_STORE, kApp, MSG_APLICACAO, Apl::APL_SET, longClaim, 6);
    // This notice is sent last, so once its change is logged every earlier notice has been
    // handled.
    ASSERT_TRUE(log_.WaitFor("changed 16385[4,5]"));
    EXPECT_EQ(app_->list, (std::vector<std::uint16_t>{7, 8}));
    EXPECT_TRUE(capture.Contains("Erro ao setar memoria App 10100, Bloco 16384"));
    EXPECT_TRUE(capture.Contains("Erro ao resetar memoria App 10100, Bloco 16384"));
    EXPECT_TRUE(capture.Contains("mensagem curta descartada"));
}

TEST_F(AplicacaoTest, ReadOfAnotherApplicationAsksForItsDefaultWhenTheStoreHasNothing) {
    Build();
    StartApp();
    // The prober does not hold block 0x4003 in memory, so the store answers the test
    // application: nothing stored. The test application then asks the prober for its default,
    // and the prober's answer (it has none) ends the road.
    app_->RequestReadMemoria(kProber, 0x4003);
    ASSERT_TRUE(log_.WaitFor("read answer 10200 16387 3[]"));
}

TEST_F(AplicacaoTest, RegisteredApplicationIsStartedByTheSequencer) {
    Startup startup(0);
    Build();
    // The application registers itself with the sequencer before Start and Go, so Go has it to
    // start.
    app_->RegisterStartup(2000, Startup::kGiveUp, 0);
    startup.Start();
    startup.Go();
    ASSERT_TRUE(log_.WaitFor("start"));
    // Polls for up to 500 sleeps of 10 each, since IsStarted may lag the application's "start"
    // line.
    for (int i = 0; i < 500 && !startup.IsStarted(kApp); ++i)
        Task::Sleep(10);
    EXPECT_TRUE(startup.IsStarted(kApp));
}

}  // namespace
