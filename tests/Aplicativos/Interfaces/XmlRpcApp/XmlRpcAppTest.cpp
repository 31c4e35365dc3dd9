// The console control application in a middleware of its own, against the real parameter store,
// with stand-in applications owning the blocks, called through our XML-RPC client.

#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Firmware/DataBank.h"
#include "MiddleWare/Aplicacao.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/MiddleWare.h"
#include "MiddleWare/MiddleWareWorld.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Process.h"
#include "Platform/Socket.h"
#include "RTOS/KernelState.h"
#include "Util/KernelControl.h"
#include "Util/SiteGlobals.h"
#include "XmlRpc/XmlRpcClient.h"
#include "XmlRpc/XmlRpcValue.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::uint16_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kRelease = 0x0100;  // IOCTRL to a stand-in: answer its oldest held request
// The pause before the site file is checked for writes that must not have happened, so that a late
// write would already have landed.
constexpr auto kSettle = 300ms;

// Formats words as "[a,b]" in decimal, the same form OnMemoriaChanged logs. For example, {51500}
// gives "[51500]", as awaited in the late-write test.
std::string Text(const Words& d) {
    std::string s = "[";
    for (std::size_t i = 0; i < d.size(); ++i)
        s += (i ? "," : "") + std::to_string(d[i]);
    return s + "]";
}

// An application that owns blocks with defaults. It can hold the requests it gets (they are
// answered when the test releases them) and fail the reads of one block.
class Owner : public Aplicacao {
public:
    // Each default key becomes a memory block backed by its blocks_ entry. blocks_[key] creates an
    // empty vector, and std::map keeps earlier references valid as later keys are inserted.
    Owner(std::uint16_t id, Bridge* host, std::map<std::uint16_t, Words> defaults, EventLog& log)
        : Aplicacao(id, host), defaults_(std::move(defaults)), log_(log) {
        for (const auto& [key, words] : defaults_)
            AddMemoria(key, blocks_[key]);
    }
    ~Owner() override { SetHost(nullptr); }

    // While set, reads and writes are queued in pending_ instead of answered. Clearing it stops
    // new holds but leaves queued requests waiting for a release.
    std::atomic<bool> hold{false};
    // Reads of this block get an error answer. This is checked before hold, so a failing block is
    // never queued.
    std::atomic<std::uint16_t> failKey{0};
    // Counts every request ever held and is never decreased on release. That is why the late-write
    // test waits for 3 after two releases.
    std::atomic<int> held{0};

    void OnReadMemoria(std::uint16_t origin, std::uint16_t bloco) override {
        if (bloco == failKey.load()) {
            // The error answer uses the same leading words as the read answer in OnIoCtrl, with a
            // zero count and no data words.
            const Words answer = {Status::STATUS_ERROR, GetId(), bloco, 0, 0};
            SendAplicacao(origin, Status::AnswerOf(Apl::APL_READ), answer.data(), 5);
            return;
        }
        if (Hold({origin, bloco, Apl::APL_READ, {}})) return;
        Aplicacao::OnReadMemoria(origin, bloco);
    }
    void OnWriteMemoria(std::uint16_t origin, std::uint16_t bloco, const std::uint16_t* data,
                        std::uint16_t words) override {
        if (Hold({origin, bloco, Apl::APL_WRITE, Words(data, data + words)})) return;
        Aplicacao::OnWriteMemoria(origin, bloco, data, words);
    }
    // kRelease [value]: the oldest held request is answered now (a read with that value).
    void OnIoCtrl(std::uint16_t /*origin*/, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override {
        // The sender is ignored, so the test can release from any id. Any other code, or a release
        // with nothing queued, does nothing.
        if (code != kRelease || pending_.empty()) return;
        // Releases go first in, first out, so the oldest held request is answered first.
        const Held h = pending_.front();
        pending_.erase(pending_.begin());
        // A held write is only carried out now: the base handler stores the block and answers, as
        // it would have done at once.
        if (h.kind == Apl::APL_WRITE) {
            Aplicacao::OnWriteMemoria(h.origin, h.bloco, h.data.data(),
                                      static_cast<std::uint16_t>(h.data.size()));
            return;
        }
        // The read answer carries one data word: the release's first word, or 0 when the release
        // carries no words.
        const Words answer = {Status::STATUS_OK,
                              GetId(),
                              h.bloco,
                              1,
                              static_cast<std::uint16_t>(words > 0 ? data[0] : 0),
                              0};
        SendAplicacao(h.origin, Status::AnswerOf(Apl::APL_READ), answer.data(), 6);
    }

protected:
    // The "started" line is what AddOwner waits for before the owner is used.
    void OnStart() override {
        Aplicacao::OnStart();
        log_.Add("started " + std::to_string(GetId()));
    }
    void OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* d, std::uint16_t n) override {
        log_.Add("changed " + std::to_string(GetId()) + " " + std::to_string(bloco) +
                 Text(Words(d, d + n)));
    }
    bool GetMemoriaDefault(std::uint16_t bloco, Words& out) override {
        auto it = defaults_.find(bloco);
        if (it == defaults_.end()) return false;
        out = it->second;
        return true;
    }

private:
    struct Held {
        std::uint16_t origin;
        std::uint16_t bloco;
        std::uint16_t kind;
        Words data;
    };
    // pending_ is touched only on the host thread. held is atomic because the test thread polls
    // it.
    bool Hold(Held h) {
        if (!hold.load()) return false;
        pending_.push_back(std::move(h));
        ++held;
        return true;
    }

    std::map<std::uint16_t, Words> defaults_;
    std::map<std::uint16_t, Words> blocks_;
    std::vector<Held> pending_;  // host thread
    EventLog& log_;
};

class Console : public ConsoleAppInterface {
public:
    explicit Console(EventLog& log) : log_(log) {}
    // Records each reported link state so that the link test can count the "link 0" and "link 1"
    // lines.
    void SetLinkStatus(bool pabxUp) override { log_.Add(pabxUp ? "link 1" : "link 0"); }

private:
    EventLog& log_;
};

struct Answer {
    // answered is false when the client got no response at all. took is the whole round trip,
    // compared with the shortened answer wait.
    bool answered = false;
    bool fault = false;
    XmlRpcValue value;
    std::chrono::milliseconds took{0};
};

// "12345678" holds the words 0x1234, 0x5678 in the site file's form.
std::string IniWords(const Words& words) {
    // A four-hex-digit word count comes first, then each word in four uppercase hex digits.
    // {51100} gives "0001C79C", because 51100 is 0xC79C.
    char buffer[8];
    std::string s;
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(words.size()));
    s += buffer;
    for (const std::uint16_t w : words) {
        std::snprintf(buffer, sizeof buffer, "%04X", w);
        s += buffer;
    }
    return s;
}

// A 28-word TCP link block, as written by SetEthernetConectionIp.
Words EthernetBlock(std::uint16_t port, const std::string& host) {
    // Byte i of the host goes into word 1 + i/2, in the low half for even i. The rest of the block
    // is already zero, which ends the text.
    Words block(28, 0);
    block[0] = port;
    for (std::size_t i = 0; i < host.size(); ++i)
        block[1 + i / 2] |=
            static_cast<std::uint16_t>(static_cast<unsigned char>(host[i]) << (8 * (i % 2)));
    return block;
}

class XmlRpcAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The site directory is the temporary one, and the port argument is 0 here; the bind tests
        // set a taken port instead.
        SiteGlobals::Set(3, 0, dir_.Dir());
        KernelState::SetRunning(true);
        // The registered callback logs "shutdown", so every shutdown request the application makes
        // is counted in the log.
        KernelControl::Register([this] { log_.Add("shutdown"); }, &console_);
        appHost_.Start();
        ownerHost_.Start();
    }
    void TearDown() override {
        // The application is stopped before the owners are destroyed, and the kernel hook is
        // unregistered last.
        StopApp();
        owners_.clear();
        KernelControl::Unregister();
        KernelState::SetRunning(false);
    }

    Owner& AddOwner(std::uint16_t id, std::map<std::uint16_t, Words> defaults) {
        owners_.push_back(std::make_unique<Owner>(id, &ownerHost_, std::move(defaults), log_));
        // Start sends the start message, and the wait for "started" makes sure the owner runs
        // before the application asks it for anything.
        Start(id);
        EXPECT_TRUE(log_.WaitFor("started " + std::to_string(id)));
        return *owners_.back();
    }
    Owner& EthernetOwner() {
        // The five blocks answered by GetEthernetConectionConfig, of which four reach the answer:
        // the password block is never reported.
        return AddOwner(ObjectId::APP_PONTE_ETHHDLC,
                        {{ParamKey::PARAM_IP_PORTA, EthernetBlock(61000, "127.0.0.1")},
                         {ParamKey::PARAM_TRACE, {0}},
                         {ParamKey::PARAM_SENHA, {0x3036, 0x3239, 0}},
                         {ParamKey::PARAM_TRACE_HDLC, {1}},
                         {ParamKey::PARAM_SERVER_ENABLED, {1}}});
    }
    Owner& ToolOwner(std::uint16_t id, std::uint16_t port) {
        return AddOwner(id, {{ParamKey::PARAM_PORTA, {port}}});
    }
    // The programmer server's owner (port 51003) that keeps every request it gets unanswered,
    // with the application started.
    Owner& HoldingProgOwner() {
        Owner& owner = ToolOwner(ObjectId::APP_PROG_SERVER, 51003);
        // hold is switched on only after the application listens, so anything exchanged while it
        // starts is answered normally.
        StartApp();
        owner.hold = true;
        return owner;
    }
    static void Start(std::uint16_t id) {
        // Sent without a sender object, as if from the startup application, with START_NOW as its
        // single word.
        const std::uint16_t now[] = {Apl::START_NOW};
        Mensagens::Send(nullptr, ObjectId::APP_STARTUP, id, MSG_APLICACAO, Apl::APL_START, now, 1);
    }
    void StartApp(bool expectListening = true) {
        app_ = std::make_unique<XmlRpcApp>(ObjectId::APP_XMLRPC);
        app_->AttachTo(appHost_);
        Start(ObjectId::APP_XMLRPC);
        // The bind tests pass false and check listening themselves, since the port there is taken
        // at first or for good.
        if (!expectListening) return;
        // Polls for up to 10 s, then reads the port the server actually bound, which Call uses.
        const auto deadline = Clock::now() + 10s;
        while (!app_->IsListening() && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(app_->IsListening());
        port_ = app_->GetRpcServerPort();
    }
    void StopApp() {
        if (!app_) return;
        // Detached from the host before destruction, as the owners do in their destructors.
        app_->SetHost(nullptr);
        app_.reset();
    }
    Answer Call(const char* method, const XmlRpcValue& params = XmlRpcValue()) {
        Answer a;
        // A fresh client for each call, with a 20 s limit, closed afterwards, so no connection
        // state carries from one call to the next.
        XmlRpcClient client(platform::Socket::kLoopback, port_);
        const auto start = Clock::now();
        a.answered = client.execute(method, params, a.value, 20.0);
        a.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        a.fault = client.isFault();
        client.close();
        return a;
    }
    // The value of a key of an application's section of the site file; "<none>" without it.
    std::string IniValue(std::uint16_t app, std::uint16_t key) {
        // Sections are "[ApplicationN]" with N in decimal, and keys are "Key" plus four uppercase
        // hex digits, such as "Key4003=". A trailing '\r' is cut so that CRLF files match.
        std::ifstream in(dir_.Dir() + "Orvo.ini");
        std::string line;
        bool inSection = false;
        char name[16];
        std::snprintf(name, sizeof name, "Key%04X=", key);
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '[') {
                inSection = line == "[Application" + std::to_string(app) + "]";
            } else if (inSection && line.rfind(name, 0) == 0) {
                return line.substr(std::string(name).size());
            }
        }
        return "<none>";
    }
    static XmlRpcValue Params(std::vector<XmlRpcValue> values) {
        // Indexing 0, 1 and so on turns the value into an array of the given parameters. With no
        // values it stays the default value, which the tests use as a call without parameters.
        XmlRpcValue params;
        for (std::size_t i = 0; i < values.size(); ++i)
            params[static_cast<int>(i)] = values[i];
        return params;
    }

    TempDir dir_;
    MiddleWare middleware_;
    ControleDeId ids_{ObjectId::APP_DYNAMIC_FIRST, ObjectId::APP_DYNAMIC_LAST};
    DataBank bank_;
    // Declared before the console, routers, owners and application, all of which write to it, so
    // it outlives them.
    EventLog log_;
    Console console_{log_};
    Router appHost_{"XmlRpcTest"};
    Router ownerHost_{"Owners"};
    std::vector<std::unique_ptr<Owner>> owners_;
    std::unique_ptr<XmlRpcApp> app_;
    int port_ = 0;
};

TEST_F(XmlRpcAppTest, GettersAnswerTheOwnersBlocksAndSettersWriteTheSiteFile) {
    EthernetOwner();
    ToolOwner(ObjectId::APP_PROG_SERVER, 51003);
    StartApp();

    Answer config = Call("GetEthernetConectionConfig");
    ASSERT_TRUE(config.answered && !config.fault) << config.value.toXml();
    EXPECT_EQ(config.value["Ip"].asString(), "127.0.0.1");
    EXPECT_EQ(config.value["Porta"].asInt(), 61000);
    EXPECT_EQ(config.value["ServerEnabled"].asInt(), 1);
    EXPECT_EQ(config.value["Trace"].asInt(), 0);
    EXPECT_EQ(config.value["TraceHdlc"].asInt(), 1);
    EXPECT_EQ(config.value.size(), 5);  // never the password
    EXPECT_EQ(Call("GetProgPort").value.asInt(), 51003);

    // The new host name and port are written as one 28-word link block to its owner.
    Answer set = Call("SetEthernetConectionIp", Params({"pabx-2.site.example", 6100}));
    EXPECT_TRUE(set.value.asBool());
    const Words block = EthernetBlock(6100, "pabx-2.site.example");
    // 16387 is 0x4003 in decimal, the key whose site-file line is checked next.
    EXPECT_TRUE(log_.WaitFor("changed 10202 16387" + Text(block)));
    EXPECT_EQ(IniValue(10202, 0x4003), IniWords(block));
    EXPECT_TRUE(Call("SetEthernetConectionPassword", Params({"segredo"})).value.asBool());
    // "segredo" has seven characters, so with the zero byte it fills exactly four words.
    EXPECT_EQ(IniValue(10202, 0x4001), IniWords({0x6573, 0x7267, 0x6465, 0x006F}));
    EXPECT_TRUE(Call("SetEthernetConectionTraceHdlc", Params({0})).value.asBool());
    // One word of value 0.
    EXPECT_EQ(IniValue(10202, 0x4004), "00010000");
    // A switch sent without its parameter writes 0.
    EXPECT_TRUE(Call("SetEthernetConectionServerEnabled").value.asBool());
    EXPECT_EQ(IniValue(10202, 0x4005), "00010000");
    EXPECT_TRUE(Call("SetProgPort", Params({51100})).value.asBool());
    // 51100 is 0xC79C, stored as one word.
    EXPECT_EQ(IniValue(10100, 0x4000), "0001C79C");
    EXPECT_EQ(Call("GetProgPort").value.asInt(), 51100);

    Answer again = Call("GetEthernetConectionConfig");
    EXPECT_EQ(again.value["Ip"].asString(), "pabx-2.site.example");
    EXPECT_EQ(again.value["Porta"].asInt(), 6100);
    EXPECT_EQ(again.value["ServerEnabled"].asInt(), 0);

    Answer status = Call("GetOrvoStatus");
    // The status is an array of the instance state and the process id.
    EXPECT_EQ(status.value[0].asInt(), InstanceState::INSTANCE_STATE_HALF);
    EXPECT_EQ(status.value[1].asInt(), platform::Process::CurrentId());
    EXPECT_EQ(Call("GetRpcServerPort").value.asInt(), port_);
}

TEST_F(XmlRpcAppTest, ValuesThatDoNotFitAreRefusedAndNothingIsWritten) {
    EthernetOwner();
    ToolOwner(ObjectId::APP_PROG_SERVER, 51003);
    AddOwner(ObjectId::APP_PONTE_SERIAL, {{ParamKey::PARAM_COM_PORT, {}},
                                          {ParamKey::PARAM_TRACE, {0}},
                                          {ParamKey::PARAM_SENHA, {0}}});
    StartApp();
    struct Case {
        const char* method;
        XmlRpcValue params;
    };
    // Each case must come back as a boolean false, not as a fault, and must write nothing.
    const Case cases[] = {
        {"SetProgPort", Params({70000})},  // would be stored as 4464
        {"SetProgPort", Params({0})},
        {"SetProgPort", Params({-5})},
        {"SetProgPort", XmlRpcValue()},
        {"SetProgPort", Params({5000, 5001})},
        {"SetEthernetConectionIp", Params({"10.0.0.1", 70000})},
        {"SetEthernetConectionIp", Params({"10.0.0.1"})},
        {"SetEthernetConectionIp", Params({"10.0.0.300", 5000})},
        {"SetEthernetConectionIp", Params({"pabx; reboot", 5000})},
        {"SetEthernetConectionIp", Params({std::string(54, 'p'), 5000})},
        {"SetEthernetConectionPassword", Params({std::string(16, 's')})},
        {"SetSerialConectionPassword", Params({std::string(20, 's')})},
        {"SetSerialConectionPort", Params({"COM1", 0})},
        {"SetSerialConectionPort", Params({"COM1", -9600})},
        {"SetSerialConectionPort", Params({"/dev/ttyS0", 9600})},
        {"SetSerialConectionPort", Params({"COM1; ls", 9600})},
        {"SetSerialConectionTrace", Params({65536})},
        {"SetEthernetConectionTrace", Params({-1})},
    };
    DebugCapture capture;
    for (const Case& c : cases) {
        Answer a = Call(c.method, c.params);
        ASSERT_TRUE(a.answered) << c.method;
        EXPECT_FALSE(a.fault) << c.method << " " << c.params.toXml();
        EXPECT_EQ(a.value.getType(), XmlRpcValue::TypeBoolean) << c.method;
        EXPECT_FALSE(a.value.getType() == XmlRpcValue::TypeBoolean && a.value.asBool())
            << c.method << " " << c.params.toXml();
    }
    // A missing port is said as missing, not as a port 0 that nobody gave.
    EXPECT_TRUE(
        capture.Contains("SetEthernetConectionIp recusado: 1 parâmetro(s), o método "
                         "recebe 2 (o endereço e a porta)"));
    // With one parameter sent, the refusal must not be reported as a port 0 out of range.
    EXPECT_FALSE(capture.Contains("porta 0 fora"));
    // A parameter of another kind is a fault.
    EXPECT_TRUE(Call("SetProgPort", Params({"5000"})).fault);
    EXPECT_TRUE(Call("SetEthernetConectionPassword", Params({1234})).fault);

    std::this_thread::sleep_for(kSettle);
    // No key checked in any of the three owners' sections may hold a value after the refused
    // calls.
    for (const std::uint16_t app : {10100, 10200, 10202}) {
        for (const std::uint16_t key : {0x4000, 0x4001, 0x4002, 0x4003})
            EXPECT_TRUE(IniValue(app, key) == "" || IniValue(app, key) == "<none>")
                << app << " " << key << " " << IniValue(app, key);
    }
    EXPECT_EQ(log_.Count("shutdown"), 0u);
}

// No owner runs here, so every requested block belongs to an application that does not exist.
TEST_F(XmlRpcAppTest, SettingsOfApplicationsThatDoNotExistFailAtOnce) {
    StartApp();
    struct Case {
        const char* method;
        XmlRpcValue params;
        bool fault;
    };
    const Case cases[] = {
        {"GetBilPort", XmlRpcValue(), true},
        {"GetCstaPort", XmlRpcValue(), true},
        {"SetBilPort", Params({52003}), false},
        {"GetSerialConectionConfig", XmlRpcValue(), false},
        {"SetEthernetConectionTrace", Params({1}), false},
        {"SetEthernetConectionIp", Params({"10.1.1.1", 61000}), false},
    };
    for (const Case& c : cases) {
        Answer a = Call(c.method, c.params);
        ASSERT_TRUE(a.answered) << c.method;
        EXPECT_EQ(a.fault, c.fault) << c.method;
        // Not the fault of a call that waited for an answer.
        if (c.fault) {
            EXPECT_NE(a.value["faultString"].asString().find("inexistente"), std::string::npos)
                << c.method;
        } else {
            EXPECT_FALSE(a.value.asBool()) << c.method;
        }
    }
}

// Calls wait this long for answers that are held back for good, instead of the full wait (a call
// whose request the owner holds cannot be answered in time however long it waits).
class ShortAnswerWait {
public:
    // Sets a global wait. Restore may be called early, and the destructor then sets the same value
    // again.
    explicit ShortAnswerWait(std::uint32_t ms) { XmlRpcApp::SetAnswerWaitMs(ms); }
    ~ShortAnswerWait() { Restore(); }
    void Restore() { XmlRpcApp::SetAnswerWaitMs(XmlRpcApp::kAnswerWaitMs); }
};
constexpr std::uint32_t kShortAnswerWaitMs = 100;

// Waits until the owner holds `count` requests.
bool Holds(const Owner& owner, int count) {
    // Polls for up to 10 s. It is true only at exactly count, so an extra held request also fails.
    const auto deadline = Clock::now() + 10s;
    while (owner.held.load() < count && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    return owner.held.load() == count;
}

TEST_F(XmlRpcAppTest, ALateAnswerIsDroppedAndNeverCompletesTheNextCall) {
    Owner& owner = HoldingProgOwner();
    DebugCapture capture(true);

    // No answer within the wait: a fault, never an empty answer. The wait is shortened for this
    // call alone; the later calls wait the product's.
    EXPECT_EQ(XmlRpcApp::AnswerWaitMs(), XmlRpcApp::kAnswerWaitMs);
    ShortAnswerWait firstWait(kShortAnswerWaitMs);
    Answer first = Call("GetProgPort");
    firstWait.Restore();
    EXPECT_TRUE(first.fault);
    // Ten milliseconds of slack for clock granularity.
    EXPECT_GE(first.took, std::chrono::milliseconds(kShortAnswerWaitMs - 10));
    EXPECT_NE(first.value["faultString"].asString().find(
                  "sem resposta em " + std::to_string(kShortAnswerWaitMs) + " ms"),
              std::string::npos)
        << first.value.toXml();

    Answer second;
    std::thread caller([&] { second = Call("GetProgPort"); });
    const auto deadline = Clock::now() + 10s;
    // The second call's request is held as well, so two requests are queued and the first release
    // answers the old one.
    while (owner.held.load() < 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(owner.held.load(), 2);
    // The first request's answer comes now, while the second call waits: it is dropped.
    const std::uint16_t stale = 1111;
    // 10999 is only a sender id, since OnIoCtrl ignores the origin. The value 1111 marks the stale
    // answer.
    Mensagens::Send(nullptr, 10999, ObjectId::APP_PROG_SERVER, MSG_IOCTRL, kRelease, &stale, 1);
    ASSERT_TRUE(capture.WaitFor("resposta atrasada descartada App 10100", 5s));
    const std::uint16_t fresh = 2222;
    Mensagens::Send(nullptr, 10999, ObjectId::APP_PROG_SERVER, MSG_IOCTRL, kRelease, &fresh, 1);
    caller.join();
    ASSERT_FALSE(second.fault) << second.value.toXml();
    EXPECT_EQ(second.value.asInt(), 2222);

    // A write the owner carries out after the time-out still takes effect; its answer is
    // dropped as well.
    ShortAnswerWait wait(kShortAnswerWaitMs);
    Answer write = Call("SetProgPort", Params({51500}));
    EXPECT_TRUE(write.fault);
    // The write is the third request ever held, while the two earlier reads have already been
    // released.
    ASSERT_TRUE(Holds(owner, 3));
    wait.Restore();
    owner.hold = false;
    // The queue now holds only the write, so this release carries it out, and the release needs no
    // data.
    Mensagens::Send(nullptr, 10999, ObjectId::APP_PROG_SERVER, MSG_IOCTRL, kRelease, nullptr, 0);
    // 16384 is 0x4000. After the time-out, the write still reaches the owner's block and the site
    // file, where 0xC92C is 51500.
    EXPECT_TRUE(log_.WaitFor("changed 10100 16384[51500]"));
    EXPECT_EQ(IniValue(10100, 0x4000), "0001C92C");
    EXPECT_EQ(Call("GetProgPort").value.asInt(), 51500);
}

TEST_F(XmlRpcAppTest, ALostAnswerSpoilsNoLaterCall) {
    // The owner takes the first request and never answers it.
    Owner& owner = HoldingProgOwner();
    DebugCapture capture(true);
    ShortAnswerWait wait(kShortAnswerWaitMs);
    Answer lost = Call("GetProgPort");
    EXPECT_TRUE(lost.fault);
    EXPECT_NE(lost.value["faultString"].asString().find("sem resposta em " +
                                                        std::to_string(kShortAnswerWaitMs) + " ms"),
              std::string::npos)
        << lost.value.toXml();
    ASSERT_TRUE(Holds(owner, 1));
    // The lost read stays queued: clearing hold only stops new requests from being held.
    owner.hold = false;
    wait.Restore();

    // The block polled again and again, well within any memory of the lost request: every call
    // gets its own answer.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Answer again = Call("GetProgPort");
        ASSERT_FALSE(again.fault) << again.value.toXml();
        EXPECT_EQ(again.value.asInt(), 51003);
    }
    // A write, too.
    Answer write = Call("SetProgPort", Params({51600}));
    ASSERT_FALSE(write.fault) << write.value.toXml();
    EXPECT_TRUE(write.value.asBool());

    // The lost answer turns up at last: dropped, and the next call still reads the real value.
    const std::uint16_t stale = 1111;
    // Releases the lost read with 1111. Its answer matches no waiting call and is dropped, so the
    // next read still returns 51600.
    Mensagens::Send(nullptr, 10999, ObjectId::APP_PROG_SERVER, MSG_IOCTRL, kRelease, &stale, 1);
    ASSERT_TRUE(capture.WaitFor("resposta atrasada descartada App 10100", 5s));
    Answer after = Call("GetProgPort");
    ASSERT_FALSE(after.fault) << after.value.toXml();
    EXPECT_EQ(after.value.asInt(), 51600);
}

TEST_F(XmlRpcAppTest, ManyLostAnswersNeitherExhaustTheIdsNorStopTheCalls) {
    // More lost answers than the application keeps senders for.
    Owner& owner = HoldingProgOwner();
    ShortAnswerWait wait(kShortAnswerWaitMs);
    // Two more lost calls than XmlRpcApp::kMaxReplies, the number of senders the application
    // keeps.
    for (std::size_t i = 0; i < XmlRpcApp::kMaxReplies + 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Call("GetProgPort").fault);
        // Each call's request reached the owner, which keeps it.
        ASSERT_TRUE(Holds(owner, static_cast<int>(i + 1)));
    }
    owner.hold = false;
    wait.Restore();
    Answer served = Call("GetProgPort");
    ASSERT_FALSE(served.fault) << served.value.toXml();
    EXPECT_EQ(served.value.asInt(), 51003);
}

TEST_F(XmlRpcAppTest, AReadThatFailsForOneBlockStillAnswersTheOthers) {
    Owner& owner = EthernetOwner();
    StartApp();
    // The failed block reads as 0 in the answer, while the other blocks keep their values.
    owner.failKey = ParamKey::PARAM_TRACE_HDLC;
    Answer config = Call("GetEthernetConectionConfig");
    ASSERT_FALSE(config.fault);
    EXPECT_EQ(config.value["TraceHdlc"].asInt(), 0);
    EXPECT_EQ(config.value["Porta"].asInt(), 61000);
    // Switching failKey to the link block puts TraceHdlc's answers back, and the link's address
    // and port come back empty and 0.
    owner.failKey = ParamKey::PARAM_IP_PORTA;
    Answer noLink = Call("GetEthernetConectionConfig");
    EXPECT_EQ(noLink.value["Ip"].asString(), "");
    EXPECT_EQ(noLink.value["Porta"].asInt(), 0);
    EXPECT_EQ(noLink.value["TraceHdlc"].asInt(), 1);
}

TEST_F(XmlRpcAppTest, ShutdownIsObeyedOnlyFromTheConsolesOwnControlPath) {
    StartApp();
    DebugCapture capture(true);
    // The exchange link posts the exchange's messages with whatever origin they carry.
    for (const std::uint16_t origin :
         {ObjectId::APP_PABX_CTI, ObjectId::APP_PONTE_STATUS, ObjectId::APP_PONTE_ETHHDLC}) {
        Mensagens::Send(nullptr, origin, ObjectId::APP_XMLRPC, MSG_IOCTRL, IoCtrl::IOCTRL_SHUTDOWN,
                        nullptr, 0);
    }
    EXPECT_TRUE(capture.WaitFor("IOCTRL_SHUTDOWN de 10202 recusado", 5s));
    EXPECT_EQ(log_.Count("shutdown"), 0u);

    // The console's own method shuts down, and so does the same control code from
    // APP_MANAGER_SERVER below.
    Answer stop = Call("StopOrvo");
    EXPECT_TRUE(stop.value.asBool());
    EXPECT_TRUE(log_.WaitFor("shutdown", 1));
    EXPECT_TRUE(capture.Contains("Orvo::POrvo->ShutDown();"));
    Mensagens::Send(nullptr, ObjectId::APP_MANAGER_SERVER, ObjectId::APP_XMLRPC, MSG_IOCTRL,
                    IoCtrl::IOCTRL_SHUTDOWN, nullptr, 0);
    EXPECT_TRUE(log_.WaitFor("shutdown", 2));
    // The server keeps answering until the console takes it down.
    EXPECT_EQ(Call("GetOrvoStatus").value[0].asInt(), InstanceState::INSTANCE_STATE_HALF);
}

TEST_F(XmlRpcAppTest, TheLinkStateOfTheStatusApplicationIsReported) {
    StartApp();
    // Reported once at the start (no bridge server runs here).
    ASSERT_TRUE(log_.WaitFor("link 0"));
    auto trap = [](std::uint16_t origin, std::vector<std::uint16_t> data) {
        Mensagens::Send(nullptr, origin, ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_STATE,
                        data.data(), static_cast<std::uint16_t>(data.size()));
    };
    // Only traps from the status application change the link state reported to the console.
    trap(ObjectId::APP_PONTE_STATUS, {Trap::STATE_RUNNING});
    ASSERT_TRUE(log_.WaitFor("link 1"));
    trap(ObjectId::APP_PONTE_ETHHDLC, {Trap::STATE_RUNNING});  // a server's own trap: ignored
    trap(ObjectId::APP_PONTE_STATUS, {Trap::STATE_STOPPED});
    ASSERT_TRUE(log_.WaitFor("link 0", 2));
    // A state trap with no words counts as down.
    trap(ObjectId::APP_PONTE_STATUS, {});  // no payload: down
    ASSERT_TRUE(log_.WaitFor("link 0", 3));
    // The remote tracer's state makes it look at the running server (none here).
    trap(ObjectId::APP_REMOTE_TRACER_SERVER, {Trap::STATE_RUNNING});
    ASSERT_TRUE(log_.WaitFor("link 0", 4));
    // A single "link 1" shows that the bridge server's own running trap reported nothing.
    EXPECT_EQ(log_.Count("link 1"), 1u);
}

// A taken port is tried again for a short while here instead of 30 s, and more often than
// every second.
class ShortBindRetry {
public:
    // Shortened from the product's pause so that the retry window holds several attempts.
    static constexpr std::uint32_t kBindRetryPauseMs = 50;

    explicit ShortBindRetry(std::uint32_t ms) {
        XmlRpcApp::SetBindRetryForMs(ms);
        XmlRpcApp::SetBindRetryPauseMs(kBindRetryPauseMs);
    }
    ~ShortBindRetry() {
        XmlRpcApp::SetBindRetryForMs(XmlRpcApp::kBindRetryForMs);
        XmlRpcApp::SetBindRetryPauseMs(XmlRpcApp::kBindRetryPauseMs);
        // The stop reason is cleared so that a later test starts with an empty one.
        KernelControl::SetStopReason("");
    }
};

TEST_F(XmlRpcAppTest, APortThatStaysTakenShutsTheConsoleDownWithTheReason) {
    ShortBindRetry retry(300);
    platform::Socket::Handle taken = platform::Socket::CreateTcp();
    // Binding port 0 lets the system pick a free port, which LocalPort then reads and the site
    // globals hand to the application.
    ASSERT_TRUE(platform::Socket::Bind(taken, platform::Socket::kLoopback, 0));
    ASSERT_TRUE(platform::Socket::Listen(taken, 1));
    const int port = platform::Socket::LocalPort(taken);
    SiteGlobals::Set(3, port, dir_.Dir());
    const auto start = Clock::now();
    StartApp(false);
    EXPECT_TRUE(log_.WaitFor("shutdown"));
    // At least the 300 ms retry window passed before the shutdown.
    EXPECT_GE(Clock::now() - start, 300ms) << "tried again before giving up";
    EXPECT_FALSE(app_->IsListening());
    EXPECT_EQ(KernelControl::StopReason(),
              "porta " + std::to_string(port) + " indispon\xEDvel (Address already in use)");
    StopApp();
    platform::Socket::Close(taken);
}

TEST_F(XmlRpcAppTest, APortFreedWhileItIsTriedAgainIsServed) {
    ShortBindRetry retry(60000);
    // Held below the ephemeral range: once freed, no other test's outgoing connection takes it.
    const int port = test_support::FreePort();
    platform::Socket::Handle taken = platform::Socket::CreateTcp();
    ASSERT_TRUE(platform::Socket::Bind(taken, platform::Socket::kLoopback, port));
    ASSERT_TRUE(platform::Socket::Listen(taken, 1));
    SiteGlobals::Set(3, port, dir_.Dir());
    DebugCapture capture(true);
    StartApp(false);
    // Once it has found the port taken, the port is freed.
    ASSERT_TRUE(capture.WaitFor("XmlRpcApp: porta " + std::to_string(port) + " em uso", 20s));
    EXPECT_FALSE(app_->IsListening());
    platform::Socket::Close(taken);
    const auto deadline = Clock::now() + 20s;
    while (!app_->IsListening() && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(app_->IsListening());
    EXPECT_EQ(app_->GetRpcServerPort(), port);
    EXPECT_EQ(log_.Count("shutdown"), 0u);
    // A bind that succeeds on a retry leaves no stop reason and requests no shutdown.
    EXPECT_EQ(KernelControl::StopReason(), "");
    StopApp();
}

TEST_F(XmlRpcAppTest, DestroyedWhileACallWaitsTheCallEndsAndTheServerCloses) {
    Owner& owner = HoldingProgOwner();
    Answer answer;
    // The call blocks because the owner holds its request, and StopApp runs while it waits.
    std::thread caller([&] { answer = Call("GetProgPort"); });
    const auto deadline = Clock::now() + 10s;
    while (owner.held.load() < 1 && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(owner.held.load(), 1);
    const auto start = Clock::now();
    StopApp();
    // Destruction must not wait out the call's full answer wait.
    EXPECT_LT(Clock::now() - start, 4s);
    caller.join();
    // Answered with a fault before the server closed, or cut off: never a value.
    EXPECT_TRUE(!answer.answered || answer.fault);
    // Once destroyed, the application no longer appears as the current instance.
    EXPECT_EQ(XmlRpcApp::Instance(), nullptr);
    XmlRpcClient client(platform::Socket::kLoopback, port_);
    XmlRpcValue result;
    // The server no longer accepts calls on its old port.
    EXPECT_FALSE(client.execute("GetOrvoStatus", XmlRpcValue(), result, 2.0));
}

}  // namespace
