// Hosts and objects together: delivery between four hosts, backlog states, and what a router does
// when its table changes under a delivery pass.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MiddleWare/Bridge.h"
#include "MiddleWare/Objeto.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"
#include "MiddleWareWorld.h"
#include "RTOS/Semaforo.h"

namespace {

// The marker is the fence for Settle: every probe logs it and otherwise ignores it.
constexpr std::uint16_t kMarkerKind = 12;  // a kind no handler of the system uses
// Paired with kMarkerKind so a real message of kind 12 with another code is not taken for a
// marker.
constexpr std::uint16_t kMarkerCode = 0xEEEE;

// Builds at:what:a, with :b added only when b is not negative. Line(10100, "ioctrl", 7, 3) gives
// 10100:ioctrl:7:3.
std::string Line(std::uint16_t at, const std::string& what, int a, int b = -1) {
    std::string s = std::to_string(at) + ":" + what + ":" + std::to_string(a);
    if (b >= 0) s += ":" + std::to_string(b);
    return s;
}

// Writes a line per handler call. A receive-all probe writes what reaches it at Receive level
// instead ("all:<kind>:<destination>").
class Probe : public Objeto {
public:
    Probe(std::uint16_t id, Bridge* host, EventLog& log, bool receiveAll = false)
        : Objeto(id, host, receiveAll), log_(log), receiveAll_(receiveAll) {}
    ~Probe() override { SetHost(nullptr); }

    void Receive(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                 std::uint16_t code, const std::uint16_t* data, std::uint16_t words,
                 std::uint16_t backlogState) override {
        // Only the addressee logs a marker, so the receive-all probe, which also gets the other
        // probes' markers, still adds exactly one marker line.
        if (kind == kMarkerKind && code == kMarkerCode) {
            if (destination == GetId()) log_.Add(Line(GetId(), "marker", 0));
            return;
        }
        // A receive-all probe skips Objeto's dispatch, so none of its handlers run and it logs
        // only kind and destination.
        if (receiveAll_) {
            log_.Add(Line(GetId(), "all", kind, destination));
            return;
        }
        // Every other probe goes through Objeto's dispatch, which calls the handlers below.
        Objeto::Receive(kind, origin, destination, code, data, words, backlogState);
    }
    void OnBroadcast(std::uint16_t code, const std::uint16_t*, std::uint16_t) override {
        log_.Add(Line(GetId(), "broadcast", code));
    }
    void OnTrap(std::uint16_t, std::uint16_t code, const std::uint16_t*, std::uint16_t) override {
        log_.Add(Line(GetId(), "trap", code));
    }
    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override {
        // The first data word is added when there is one; otherwise the line ends at the code.
        log_.Add(Line(GetId(), "ioctrl", code, words > 0 ? data[0] : -1) + "<" +
                 std::to_string(origin));
    }
    void OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                        const std::uint16_t*, std::uint16_t) override {
        log_.Add(Line(GetId(), "answer", code, status) + "<" + std::to_string(origin));
    }
    void OnPing(std::uint16_t origin, std::uint16_t code) override {
        log_.Add(Line(GetId(), "ping", code) + "<" + std::to_string(origin));
    }
    void OnMonitorAplicacao(std::uint16_t, std::uint16_t, std::uint16_t code, const std::uint16_t*,
                            std::uint16_t) override {
        log_.Add(Line(GetId(), "monapl", code));
    }
    void OnMonitor(std::uint16_t, std::uint16_t code, const std::uint16_t*,
                   std::uint16_t) override {
        log_.Add(Line(GetId(), "monitor", code));
    }

private:
    EventLog& log_;
    bool receiveAll_;
};

// Four hosts as the console has them: two routers, a one-object bridge without loop-back, and a
// router with a receive-all object (the bridge client's place).
class FourHosts : public ::testing::Test {
protected:
    // Routers r1, r2 and ra and the bridge b3, which has no loop-back, are all started before any
    // object attaches.
    void SetUp() override {
        r1_ = std::make_unique<Router>("R1");
        r2_ = std::make_unique<Router>("R2");
        b3_ = std::make_unique<Bridge>("B3", false);
        ra_ = std::make_unique<Router>("RA");
        for (Bridge* h : {static_cast<Bridge*>(r1_.get()), static_cast<Bridge*>(r2_.get()),
                          b3_.get(), static_cast<Bridge*>(ra_.get())})
            h->Start();
        a_ = std::make_unique<Probe>(10100, r1_.get(), log_);
        b_ = std::make_unique<Probe>(10101, r1_.get(), log_);
        c_ = std::make_unique<Probe>(10200, r2_.get(), log_);
        d_ = std::make_unique<Probe>(10201, r2_.get(), log_);
        e_ = std::make_unique<Probe>(10300, b3_.get(), log_);
        // f is the receive-all object on ra; g shares its router.
        f_ = std::make_unique<Probe>(10400, ra_.get(), log_, true);
        g_ = std::make_unique<Probe>(10401, ra_.get(), log_);
        // c listens for traps and d for broadcasts, both on r2. r2's filter brings MSG_MONITOR
        // records for destination 5000 to its objects.
        c_->SetTrapListener(true);
        r2_->SetBroadcastListener(d_.get(), true);
        r2_->AddFilter(0, MSG_MONITOR, 0xFFFF, 5000);
    }
    void TearDown() override {
        // Objects are destroyed before their hosts.
        a_.reset(), b_.reset(), c_.reset(), d_.reset(), e_.reset(), f_.reset(), g_.reset();
        r1_.reset(), r2_.reset(), b3_.reset(), ra_.reset();
        // After teardown no record may remain queued, and the number of live messages must be back
        // to the world's baseline.
        EXPECT_EQ(Mensagens::Count(), 0u);
        EXPECT_EQ(Mensagem::Alive(), world_.Baseline());
    }
    // Everything sent before this call has been handled once every probe has its marker: each
    // host takes its records in put order.
    std::multiset<std::string> Settle() {
        // One marker per probe, all from origin 1, which is no host's object.
        const std::vector<std::uint16_t> ids = {10100, 10101, 10200, 10201, 10300, 10400, 10401};
        for (std::uint16_t id : ids)
            Mensagens::Send(nullptr, 1, id, kMarkerKind, kMarkerCode, nullptr, 0);
        for (std::uint16_t id : ids)
            EXPECT_TRUE(log_.WaitFor(Line(id, "marker", 0))) << id;
        std::multiset<std::string> got;
        // Take empties the log, so the next case starts clean; the marker lines are dropped from
        // the result.
        for (auto& l : log_.Take()) {
            if (l.find(":marker:") == std::string::npos) got.insert(l);
        }
        return got;
    }

    MiddleWareWorld world_;
    EventLog log_;
    std::unique_ptr<Router> r1_, r2_, ra_;
    std::unique_ptr<Bridge> b3_;
    std::unique_ptr<Probe> a_, b_, c_, d_, e_, f_, g_;
};

struct DeliveryCase {
    const char* reason;
    // Indexes probes below in the order a through g.
    int from;  // index of the sending probe (0..6), -1 for a sender that is not a host
    std::uint16_t origin, destination, kind, code;
    std::vector<std::uint16_t> payload;
    std::multiset<std::string> expected;
};

TEST_F(FourHosts, DeliversByDestinationKindFlagsAndLoopBackRules) {
    // The receive-all lines show each kind's number: 6 ioctrl, 1 broadcast, 7 trap, 3 application,
    // 20 cti, 9 monitor and 8 ping. A ping is logged with code 2 as its reply arrives. The notice
    // from 899 logs both an ioctrl line and an answer line with status 5.
    const std::vector<DeliveryCase> cases = {
        {"one-to-one from outside",
         -1,
         1,
         10100,
         MSG_IOCTRL,
         7,
         {3},
         {"10100:ioctrl:7:3<1", "10400:all:6:10100"}},
        {"one-to-one between routers",
         0,
         10100,
         10200,
         MSG_IOCTRL,
         8,
         {},
         {"10200:ioctrl:8<10100", "10400:all:6:10200"}},
        {"kind 1 broadcast reaches broadcast listeners and receive-all",
         -1,
         1,
         0,
         MSG_BROADCAST,
         1,
         {},
         {"10201:broadcast:1", "10400:all:1:0"}},
        {"kind 7 trap reaches trap listeners and receive-all",
         -1,
         10204,
         0,
         MSG_TRAP,
         4,
         {1},
         {"10200:trap:4", "10400:all:7:0"}},
        {"kind 3 broadcast reaches every object",
         -1,
         10107,
         0,
         MSG_APLICACAO,
         1,
         {0},
         {"10100:monapl:1", "10101:monapl:1", "10200:monapl:1", "10201:monapl:1", "10300:monapl:1",
          "10400:all:3:0", "10401:monapl:1"}},
        {"a router hears its own objects (loop-back)",
         0,
         10100,
         10101,
         MSG_IOCTRL,
         9,
         {},
         {"10101:ioctrl:9<10100", "10400:all:6:10101"}},
        {"a bridge without loop-back does not hear its own broadcast",
         4,
         10300,
         0,
         MSG_APLICACAO,
         4,
         {},
         {"10100:monapl:4", "10101:monapl:4", "10200:monapl:4", "10201:monapl:4", "10400:all:3:0",
          "10401:monapl:4"}},
        {"an object addressing itself is heard without loop-back",
         4,
         10300,
         10300,
         MSG_IOCTRL,
         10,
         {},
         {"10300:ioctrl:10<10300", "10400:all:6:10300"}},
        {"a notice from 899 is heard without loop-back and becomes status 5",
         4,
         899,
         10300,
         MSG_IOCTRL,
         IoCtrl::IOCTRL_ERROR,
         {0, 0x0005},
         {"10300:ioctrl:32773:5<10300", "10300:answer:5:5<10300", "10400:all:6:10300"}},
        {"receive-all takes a message for an id nobody holds",
         -1,
         1,
         4242,
         MSG_CTI,
         3,
         {1, 2, 3, 4},
         {"10400:all:20:4242"}},
        {"a receive-all object hears what is addressed to its neighbour",
         -1,
         1,
         10401,
         MSG_IOCTRL,
         11,
         {},
         {"10401:ioctrl:11<1", "10400:all:6:10401"}},
        {"a filter brings a foreign destination to every object of its router",
         -1,
         1,
         5000,
         MSG_MONITOR,
         1,
         {},
         {"10200:monitor:1", "10201:monitor:1", "10400:all:9:5000"}},
        {"a ping is answered with code 2",
         1,
         10101,
         10200,
         MSG_PING,
         OtherCode::PING,
         {},
         {"10101:ping:2<10200", "10400:all:8:10200", "10400:all:8:10101"}},
        {"an answer with one word is a status without data",
         -1,
         10204,
         10100,
         MSG_IOCTRL,
         Status::AnswerOf(IoCtrl::IOCTRL_CONNECTED),
         {1},
         {"10100:answer:5:1<10204", "10400:all:6:10100"}},
        {"a request broadcast to 0 reaches OnIoCtrl of every object",
         -1,
         10117,
         0,
         MSG_IOCTRL,
         IoCtrl::IOCTRL_STATE,
         {},
         {"10100:ioctrl:3<10117", "10101:ioctrl:3<10117", "10200:ioctrl:3<10117",
          "10201:ioctrl:3<10117", "10300:ioctrl:3<10117", "10400:all:6:0", "10401:ioctrl:3<10117"}},
    };
    // The order must match DeliveryCase::from.
    Probe* probes[] = {a_.get(), b_.get(), c_.get(), d_.get(), e_.get(), f_.get(), g_.get()};
    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // An empty payload is sent as a null pointer with zero words.
        const std::uint16_t* data = c.payload.empty() ? nullptr : c.payload.data();
        const auto words = static_cast<std::uint16_t>(c.payload.size());
        if (c.from < 0) {
            ASSERT_EQ(
                Mensagens::Send(nullptr, c.origin, c.destination, c.kind, c.code, data, words), 1);
        } else {
            ASSERT_EQ(probes[c.from]->Send(c.kind, c.origin, c.destination, c.code, data, words),
                      1);
        }
        // Answers are sent by handlers after the fence of Settle: wait for what is expected
        // first, then let the fence show that nothing else came.
        for (const std::string& line : c.expected)
            EXPECT_TRUE(log_.WaitFor(line, c.expected.count(line))) << line;
        EXPECT_EQ(Settle(), c.expected);
    }
}

TEST_F(FourHosts, NothingIsSentOrDeliveredWhileTheKernelIsNotRunning) {
    KernelState::SetRunning(false);
    // While the kernel is stopped, sending returns 0 and nothing is queued.
    EXPECT_EQ(a_->SendIoCtrl(10200, 1, nullptr, 0), 0);
    // A record the host takes while the kernel is stopped is dropped. Once the host has taken
    // the second one, it has finished with the first.
    Mensagens::Send(nullptr, 1, 10100, MSG_IOCTRL, 2, nullptr, 0);
    Mensagens::Send(nullptr, 1, 10100, MSG_IOCTRL, 3, nullptr, 0);
    // Waits for up to 1000 sleeps of 5 until r1 has taken both records, so both were taken while
    // stopped.
    for (int i = 0; i < 1000 && r1_->Pending() != 0; ++i)
        Task::Sleep(5);
    KernelState::SetRunning(true);
    // The fence passes once delivery resumes, and it shows that neither stopped message arrived.
    const std::multiset<std::string> got = Settle();
    EXPECT_EQ(got.count("10100:ioctrl:2<1"), 0u);
    EXPECT_EQ(got.count("10200:ioctrl:1<10100"), 0u);
}

// Holds its host at the first message until released, then records the backlog state that comes
// with every message.
class BacklogProbe : public Objeto {
public:
    BacklogProbe(std::uint16_t id, Bridge* host) : Objeto(id, host) {
        // Both semaphores start empty, so each Pend blocks until the matching Post.
        gate_.Create(0, 1);
        entered_.Create(0, 1);
    }
    ~BacklogProbe() override { SetHost(nullptr); }
    void Receive(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t code,
                 const std::uint16_t*, std::uint16_t, std::uint16_t backlogState) override {
        // Code 0 holds the host in the handler until released, so the records sent meanwhile pile
        // up in the queue.
        if (code == 0) {
            entered_.Post(1);
            gate_.Pend(10000);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        states_.push_back(backlogState);
    }
    Semaforo gate_, entered_;
    std::mutex mutex_;
    std::vector<std::uint16_t> states_;
};

TEST(Backlog, StateFollowsThePendingCountAtTheThresholds) {
    struct Case {
        std::uint32_t pendingAtFirst;  // records still queued when the first one is taken
        std::uint16_t state;           // the state reported from then on
    };
    // The state holds until a message is taken with fewer than 250 behind it (that one still
    // reports it), then drops to 0.
    const std::vector<Case> cases = {{800, 0}, {801, 1}, {1000, 1}, {1001, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pendingAtFirst);
        MiddleWareWorld world;
        Router host("Backlog");
        host.Start();
        BacklogProbe probe(10500, &host);
        Mensagens::Send(nullptr, 1, 10500, MSG_IOCTRL, 0, nullptr, 0);
        ASSERT_EQ(probe.entered_.Pend(10000), 1);
        // The held message is already taken, so one more than pendingAtFirst is queued, leaving
        // pendingAtFirst behind the first one taken.
        const std::uint32_t queued = c.pendingAtFirst + 1;
        for (std::uint32_t i = 0; i < queued; ++i)
            Mensagens::Send(nullptr, 1, 10500, MSG_IOCTRL, 1, nullptr, 0);
        // The host is held, so every record sent is still pending.
        EXPECT_EQ(host.Pending(), queued);
        probe.gate_.Post(1);
        // Polls for up to 1000 sleeps of 10 until every queued message has recorded its state.
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> lock(probe.mutex_);
                if (probe.states_.size() == queued) break;
            }
            Task::Sleep(10);
        }
        std::lock_guard<std::mutex> lock(probe.mutex_);
        ASSERT_EQ(probe.states_.size(), queued);
        // Uses the same count as traced above: pendingAtFirst - 248 messages keep the state, and
        // none do for state 0.
        const std::uint32_t flagged = c.state == 0 ? 0 : c.pendingAtFirst - 248;
        for (std::uint32_t i = 0; i < queued; ++i) {
            const std::uint16_t expected = i < flagged ? c.state : 0;
            ASSERT_EQ(probe.states_[i], expected) << "message " << i;
        }
    }
}

// A router object whose handler attaches and detaches others during a pass.
class Meddler : public Objeto {
public:
    Meddler(std::uint16_t id, Bridge* host, EventLog& log) : Objeto(id, host), log_(log) {}
    ~Meddler() override { SetHost(nullptr); }
    void OnMonitorAplicacao(std::uint16_t, std::uint16_t, std::uint16_t code, const std::uint16_t*,
                            std::uint16_t) override {
        log_.Add(std::to_string(GetId()) + ":got:" + std::to_string(code));
        if (onFirst) {
            // The callable is moved out and the member emptied before it runs, so it runs once
            // even if another message reaches this handler while it runs.
            auto f = std::move(onFirst);
            onFirst = nullptr;
            f();
        }
    }
    std::function<void()> onFirst;

private:
    EventLog& log_;
};

TEST(RouterPass, ReachesEveryObjectStillAttachedWhenOneHandlerChangesTheTable) {
    MiddleWareWorld world;
    EventLog log;
    Router host("R");
    host.Start();
    auto first = std::make_unique<Meddler>(10001, &host, log);
    auto second = std::make_unique<Meddler>(10002, &host, log);
    auto third = std::make_unique<Meddler>(10003, &host, log);
    std::unique_ptr<Meddler> late;
    // third is destroyed before its turn, so it never gets 77. late attaches after the pass began,
    // so it gets only 78. first detaches itself after its handler, so it gets 77 but not 78.
    first->onFirst = [&] {
        third.reset();                                        // detached and gone before its turn
        late = std::make_unique<Meddler>(10004, &host, log);  // attached after the pass began
        first->SetHost(nullptr);                              // and the first leaves too
    };
    // A kind-3 broadcast to 0 reaches each attached object's OnMonitorAplicacao, as the delivery
    // table shows.
    Mensagens::Send(nullptr, 1, 0, MSG_APLICACAO, 77, nullptr, 0);
    ASSERT_TRUE(log.WaitFor("10002:got:77"));
    // A second broadcast proves the first pass is over and shows who is attached now.
    Mensagens::Send(nullptr, 1, 0, MSG_APLICACAO, 78, nullptr, 0);
    ASSERT_TRUE(log.WaitFor("10004:got:78"));
    ASSERT_TRUE(log.WaitFor("10002:got:78"));
    const std::vector<std::string> expected = {"10001:got:77", "10002:got:77", "10002:got:78",
                                               "10004:got:78"};
    // Lines in delivery order: within each pass the objects are reached in attach order.
    EXPECT_EQ(log.Lines(), expected);
    late.reset();
    second.reset();
    first.reset();
}

TEST(RouterTable, RefusesADuplicateIdAndKeepsItsHolderWhenTheRefusedOneGoes) {
    MiddleWareWorld world;
    EventLog log;
    Router host("R");
    // The host is never started: attaching needs only its table.
    auto holder = std::make_unique<Meddler>(10050, &host, log);
    auto intruder = std::make_unique<Meddler>(10050, &host, log);
    EXPECT_EQ(holder->AttachResult(), 1u);
    // A second object with an id already held is refused.
    EXPECT_EQ(intruder->AttachResult(), 0u);
    intruder.reset();
    // Destroying the refused object leaves the holder's entry in place.
    EXPECT_EQ(host.Find(10050), holder.get());
    holder.reset();
    EXPECT_EQ(host.Find(10050), nullptr);
}

TEST(BridgeTable, TakesOneObjectOnlyAndNeverTheNoneId) {
    MiddleWareWorld world;
    EventLog log;
    Bridge host("B", false);
    // A bridge holds one object: the second is refused. The none id is never attached, so that
    // object has no host.
    Meddler one(10060, &host, log);
    Meddler two(10061, &host, log);
    Meddler none(Objeto::kNoId, &host, log);
    EXPECT_EQ(one.AttachResult(), 1u);
    EXPECT_EQ(two.AttachResult(), 0u);
    EXPECT_EQ(none.GetHost(), nullptr);
    EXPECT_EQ(host.ObjectCount(), 1u);
}

TEST(RouterListeners, FlagFollowsTheListAndDetachClearsEveryList) {
    MiddleWareWorld world;
    EventLog log;
    Router host("R");
    auto x = std::make_unique<Meddler>(10070, &host, log);
    host.SetReceiveAll(x.get(), true);
    x->SetTrapListener(true);
    host.SetBroadcastListener(x.get(), true);
    // kLoopBack is a router's own flag; each listener flag is set while any object is on that
    // list.
    const std::uint16_t all = Mailbox::kLoopBack | Mailbox::kReceiveAll | Mailbox::kTrapListener |
                              Mailbox::kBroadcastListener;
    EXPECT_EQ(host.Flags(), all);
    host.SetBroadcastListener(x.get(), false);
    // Taking the only object off a list clears that list's flag.
    EXPECT_EQ(host.Flags(), all & ~Mailbox::kBroadcastListener);
    x.reset();
    // Detaching the object takes it off every list, leaving only kLoopBack.
    EXPECT_EQ(host.Flags(), Mailbox::kLoopBack);
}

}  // namespace
