// The object base: which handler each message reaches, what it is given, and what the sending
// operations put into the pool.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MiddleWare/Bridge.h"
#include "MiddleWare/Objeto.h"
#include "MiddleWare/Vocabulario.h"
#include "MiddleWareWorld.h"
#include "support/DebugCapture.h"

namespace {

constexpr std::uint16_t kSelf = 10100;
constexpr std::uint16_t kParent = 10001;

std::string Words(const std::uint16_t* data, std::uint16_t words) {
    std::string s = "[";
    for (std::uint16_t i = 0; i < words; ++i)
        s += (i ? "," : "") + std::to_string(data[i]);
    return s + "]";
}

class Recorder : public Objeto {
public:
    Recorder() : Objeto(kSelf, nullptr) { SetParentId(kParent); }
    std::vector<std::string> lines;

    void OnTimerValue(std::uint16_t, std::uint16_t t, std::uint16_t v) override {
        lines.push_back("timervalue " + std::to_string(t) + " " + std::to_string(v));
    }
    void OnTimer(std::uint16_t, std::uint16_t t) override {
        lines.push_back("timer " + std::to_string(t));
    }
    void OnMonitorAplicacao(std::uint16_t o, std::uint16_t d, std::uint16_t c,
                            const std::uint16_t* p, std::uint16_t w) override {
        lines.push_back("monapl " + std::to_string(o) + ">" + std::to_string(d) + " " +
                        std::to_string(c) + Words(p, w));
    }
    void OnMonitorExtra(std::uint16_t x, std::uint16_t, std::uint16_t, std::uint16_t,
                        const std::uint16_t* p, std::uint16_t w) override {
        lines.push_back("monextra " + std::to_string(x) + Words(p, w));
    }
    void OnExtra(std::uint16_t x, std::uint16_t, std::uint16_t, const std::uint16_t* p,
                 std::uint16_t w) override {
        lines.push_back("extra " + std::to_string(x) + Words(p, w));
    }
    void OnBroadcast(std::uint16_t c, const std::uint16_t* p, std::uint16_t w) override {
        lines.push_back("broadcast " + std::to_string(c) + Words(p, w));
    }
    void OnParentMessage(std::uint16_t c, const std::uint16_t*, std::uint16_t) override {
        lines.push_back("parent " + std::to_string(c));
    }
    void OnOtherMessage(std::uint16_t k, std::uint16_t, std::uint16_t, std::uint16_t c,
                        const std::uint16_t*, std::uint16_t) override {
        lines.push_back("other " + std::to_string(k) + " " + std::to_string(c));
    }
    void OnIoCtrl(std::uint16_t o, std::uint16_t c, const std::uint16_t* p,
                  std::uint16_t w) override {
        lines.push_back("ioctrl " + std::to_string(o) + " " + std::to_string(c) +
                        (p == nullptr ? "null" : Words(p, w)));
    }
    void OnIoCtrlAnswer(std::uint16_t o, std::uint16_t c, std::uint16_t s, const std::uint16_t* p,
                        std::uint16_t w) override {
        lines.push_back("answer " + std::to_string(o) + " " + std::to_string(c) + " " +
                        std::to_string(s) + (p == nullptr ? "null" : Words(p, w)));
    }
    void OnTrap(std::uint16_t, std::uint16_t c, const std::uint16_t* p, std::uint16_t w) override {
        lines.push_back("trap " + std::to_string(c) + Words(p, w));
    }
    void OnGetMemoriaDefault(std::uint16_t, std::uint16_t b) override {
        lines.push_back("default " + std::to_string(b));
    }
    void OnClearMemoria(std::uint16_t, std::uint16_t b) override {
        lines.push_back("clear " + std::to_string(b));
    }
    void OnReadMemoria(std::uint16_t, std::uint16_t b) override {
        lines.push_back("read " + std::to_string(b));
    }
    void OnWriteMemoria(std::uint16_t, std::uint16_t b, const std::uint16_t* p,
                        std::uint16_t w) override {
        lines.push_back("write " + std::to_string(b) + Words(p, w));
    }
    void OnAplicacaoCommand(std::uint16_t, std::uint16_t c, const std::uint16_t* p,
                            std::uint16_t w) override {
        lines.push_back("command " + std::to_string(c) + Words(p, w));
    }
    void OnPing(std::uint16_t o, std::uint16_t c) override {
        lines.push_back("ping " + std::to_string(o) + " " + std::to_string(c));
    }
    void OnMonitor(std::uint16_t, std::uint16_t c, const std::uint16_t*, std::uint16_t) override {
        lines.push_back("monitor " + std::to_string(c));
    }
    void OnBilhetagem(std::uint16_t, std::uint16_t c, const std::uint16_t*,
                      std::uint16_t) override {
        lines.push_back("bilhetagem " + std::to_string(c));
    }
    void OnMonitorCtiMessage(std::uint32_t v, std::uint16_t, std::uint16_t, std::uint16_t c,
                             const std::uint16_t* p, std::uint16_t w) override {
        lines.push_back("moncti " + std::to_string(v) + " " + std::to_string(c) + Words(p, w));
    }
    void OnCtiMessage(std::uint32_t v, std::uint16_t, std::uint16_t c, const std::uint16_t* p,
                      std::uint16_t w) override {
        lines.push_back("cti " + std::to_string(v) + " " + std::to_string(c) + Words(p, w));
    }
    void OnManager(std::uint16_t, std::uint16_t c, const std::uint16_t*, std::uint16_t) override {
        lines.push_back("manager " + std::to_string(c));
    }
};

struct DispatchCase {
    const char* reason;
    std::uint16_t kind, origin, destination, code;
    std::vector<std::uint16_t> payload;
    std::vector<std::string> expected;
    bool logsShort = false;
};

TEST(ObjetoDispatch, EachKindReachesItsHandlerWithTheWordsReallyPresent) {
    const std::uint16_t me = kSelf;
    const std::vector<DispatchCase> cases = {
        {"broadcast", MSG_BROADCAST, 1, 0, 1, {4, 5}, {"broadcast 1[4,5]"}},
        {"timer", MSG_TIMER, 10109, me, 1, {7}, {"timer 7"}},
        {"timer with value", MSG_TIMER, 10109, me, 2, {7, 9}, {"timervalue 7 9"}},
        {"timer without its word", MSG_TIMER, 10109, me, 1, {}, {}, true},
        {"timer with value short", MSG_TIMER, 10109, me, 2, {7}, {}, true},
        {"timer with another code", MSG_TIMER, 10109, me, 3, {7}, {}},
        {"get default", MSG_APLICACAO, 1, me, 2, {me, 0x4000, 0, 0, 0}, {"default 16384"}},
        {"clear", MSG_APLICACAO, 1, me, 3, {me, 0x4001}, {"clear 16385"}},
        {"read", MSG_APLICACAO, 1, me, 4, {me, 0x4002, 0, 0, 0}, {"read 16386"}},
        {"read without its key", MSG_APLICACAO, 1, me, 4, {me}, {}, true},
        {"write of three words",
         MSG_APLICACAO,
         1,
         me,
         5,
         {me, 0x4000, 3, 0, 11, 12, 13},
         {"write 16384[11,12,13]"}},
        {"write whose length claims more than is there",
         MSG_APLICACAO,
         1,
         me,
         5,
         {me, 0x4000, 50, 0, 11, 12},
         {"write 16384[11,12]"}},
        {"write shorter than its header", MSG_APLICACAO, 1, me, 5, {me, 0x4000, 0}, {}, true},
        {"other application codes", MSG_APLICACAO, 10107, me, 1, {0}, {"command 1[0]"}},
        {"application message for another id",
         MSG_APLICACAO,
         1,
         10200,
         4,
         {10200, 1},
         {"monapl 1>10200 4[10200,1]"}},
        {"parent message from the parent", MSG_PARENT, kParent, me, 3, {}, {"parent 3"}},
        {"parent message from a stranger", MSG_PARENT, 5, me, 3, {}, {}},
        {"extra", MSG_EXTRA, 1, me, 2, {1, 2, 99}, {"extra 99[1,2]"}},
        {"extra for another id", MSG_EXTRA, 1, 7, 2, {99}, {"monextra 99[]"}},
        {"extra without words", MSG_EXTRA, 1, me, 2, {}, {}, true},
        {"request", MSG_IOCTRL, 10117, me, 3, {}, {"ioctrl 10117 3null"}},
        {"request with data", MSG_IOCTRL, 10117, me, 8, {10301}, {"ioctrl 10117 8[10301]"}},
        {"request to 0", MSG_IOCTRL, 10117, 0, 3, {}, {"ioctrl 10117 3null"}},
        {"request for another id", MSG_IOCTRL, 10117, 10200, 3, {}, {}},
        {"answer with one word", MSG_IOCTRL, 10204, me, 0x8005, {1}, {"answer 10204 5 1null"}},
        {"answer with data", MSG_IOCTRL, 10204, me, 0x800A, {1, 3, 4}, {"answer 10204 10 1[3,4]"}},
        {"answer without words", MSG_IOCTRL, 10204, me, 0x8005, {}, {}, true},
        {"undeliverable notice",
         MSG_IOCTRL,
         899,
         me,
         0xFFFE,
         {118, 78},
         {"ioctrl 10100 32846[5]", "answer 10100 78 5null"}},
        {"undeliverable notice without the failed code",
         MSG_IOCTRL,
         899,
         me,
         0xFFFE,
         {118},
         {},
         true},
        {"trap", MSG_TRAP, 10204, 0, 4, {1}, {"trap 4[1]"}},
        {"ping answer", MSG_PING, 10200, me, 2, {}, {"ping 10200 2"}},
        {"ping for another id", MSG_PING, 10200, 10200, 2, {}, {}},
        {"monitor", MSG_MONITOR, 2000, me, 170, {}, {"monitor 170"}},
        {"billing", MSG_BILHETAGEM, 3, me, 1, {}, {"bilhetagem 1"}},
        {"manager", MSG_MANAGER, 1, 10113, 100, {}, {"manager 100"}},
        {"cti", MSG_CTI, 135, me, 9, {1, 2, 0x5678, 0x1234}, {"cti 305419896 9[1,2]"}},
        {"cti for another id", MSG_CTI, 135, 10200, 9, {0x5678, 0x1234}, {"moncti 305419896 9[]"}},
        {"cti without its value", MSG_CTI, 135, me, 9, {1}, {}, true},
        {"exchange trace copy", MSG_PABX_TRACE, 10202, 10114, 1, {}, {"other 30 1"}},
        {"kind 0", 0, 1, me, 1, {}, {"other 0 1"}},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.reason);
        DebugCapture log;
        Recorder r;
        r.OnMessage(c.kind, c.origin, c.destination, c.code, c.payload.data(),
                    static_cast<std::uint16_t>(c.payload.size()));
        EXPECT_EQ(r.lines, c.expected);
        EXPECT_EQ(log.Contains("mensagem curta descartada"), c.logsShort);
    }
}

TEST(ObjetoDispatch, DeliverSendsTheErrorCodeToReceiveNotice) {
    struct Noticed : Recorder {
        void ReceiveNotice(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                           const std::uint16_t*, std::uint16_t) override {
            lines.push_back("notice");
        }
    } r;
    const std::uint16_t payload[] = {0, 5};
    r.Deliver(MSG_IOCTRL, 899, kSelf, 0xFFFE, payload, 2, 0);
    r.Deliver(MSG_IOCTRL, 1, kSelf, 3, nullptr, 0, 0);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"notice", "ioctrl 1 3null"}));
}

// What an object's sending operations put into the pool, read from a mailbox holding the
// destination id.
class ObjetoSend : public ::testing::Test {
protected:
    void SetUp() override {
        box_ = Mensagens::CreateMailbox("peer", Mailbox::kTrapListener);
        Mensagens::SetAcceptance(*box_, Mailbox::kTrapListener, {kPeer}, {});
    }
    void TearDown() override { Mensagens::DestroyMailbox(box_); }
    std::vector<std::string> Taken() {
        std::vector<std::string> out;
        while (box_->Pending() > 0) {
            const Mensagem* m = nullptr;
            if (Mensagens::Receive(*box_, m) < 0) break;
            out.push_back(std::to_string(m->kind) + " " + std::to_string(m->origin) + ">" +
                          std::to_string(m->destination) + " " + std::to_string(m->code) +
                          Words(m->Payload(), m->words));
        }
        return out;
    }
    static constexpr std::uint16_t kPeer = 10200;
    MiddleWareWorld world_;
    Bridge host_{"Sender", false};
    std::shared_ptr<Mailbox> box_;
};

TEST_F(ObjetoSend, HelpersBuildTheirPayloads) {
    Recorder o;
    o.SetHost(&host_);
    const std::uint16_t d[] = {1, 2};
    o.SendIoCtrl(kPeer, 3, d, 2);
    o.SendIoCtrlValue(kPeer, 8, 10301);
    o.SendIoCtrlAnswer(kPeer, 5, 1);
    o.SendIoCtrlAnswer(kPeer, 10, 1, d, 2);
    EXPECT_EQ(o.SendIoCtrlAnswer(ObjectId::APP_NONE, 5, 1), 0);
    o.SendTrapValue(4, 1);
    o.SendAplicacao(kPeer, 4, d, 2);
    o.SendExtra(kPeer, 2, d, 2, 99);
    o.SendExtraFrom(10300, kPeer, 2, nullptr, 0, 98);
    o.SendMonitor(kPeer, 170, nullptr, 0);
    o.SendBilhetagem(kPeer, 1, nullptr, 0);
    o.SendManager(kPeer, 100, nullptr, 0);
    o.SendCtiMessage(kPeer, 9, d, 2, 0x12345678);
    const std::vector<std::string> expected = {
        "6 10100>10200 3[1,2]",       "6 10100>10200 8[10301]", "6 10100>10200 32773[1]",
        "6 10100>10200 32778[1,1,2]", "7 10100>0 4[1]",         "3 10100>10200 4[1,2]",
        "5 10100>10200 2[1,2,99]",    "5 10300>10200 2[98]",    "9 10100>10200 170[]",
        "10 10100>10200 1[]",         "11 10100>10200 100[]",   "20 10100>10200 9[1,2,22136,4660]",
    };
    EXPECT_EQ(Taken(), expected);
    o.SetHost(nullptr);
    EXPECT_EQ(o.SendIoCtrl(kPeer, 3, nullptr, 0), 0);  // no host, nothing sent
}

}  // namespace
