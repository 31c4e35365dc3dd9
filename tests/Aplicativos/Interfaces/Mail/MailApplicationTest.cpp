// The mail applications in a middleware of their own, with the real parameter store, against
// dovecot and aiosmtpd: mailed commands from the mailbox are run and answered by mail, and error
// traps go out as alarm mail.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Mail/MailClient.h"
#include "Aplicativos/Interfaces/Mail/MailCodec.h"
#include "Aplicativos/Interfaces/Mail/MailLoginLimit.h"
#include "Aplicativos/Interfaces/Mail/MailServer.h"
#include "Aplicativos/Interfaces/Mail/PopServer.h"
#include "Aplicativos/Interfaces/Mail/SmtpServer.h"
#include "Aplicativos/Interfaces/Prog/ProgServer.h"
#include "Aplicativos/Interfaces/ToolAccount.h"
#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"
#include "Drivers/PeerProcess.h"
#include "Firmware/DataBank.h"
#include "MailTestSupport.h"
#include "MiddleWare/Aplicacao.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/MiddleWare.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Socket.h"
#include "RTOS/KernelState.h"
#include "Util/ConsoleTrace.h"
#include "Util/SiteGlobals.h"
#include "Util/Trace.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using mailtest::JsonText;
using Words = std::vector<std::uint16_t>;

constexpr std::uint16_t kServerId = 10150;
constexpr std::uint16_t kTargetId = 10160;
constexpr std::uint16_t kMissingId = 10170;    // no object has it, and no exchange answers for it
constexpr std::uint16_t kStoreSyncId = 10180;  // the test's own, for an answer of the store
constexpr const char* kMailbox = "console@orvo.example";
constexpr const char* kMailboxPassword = "Caixa-s3nha";
constexpr const char* kAdmin = "admin@example.com";
constexpr const char* kAccountPassword = "Ab12cd34";
// The mailbox is read this often (below the product's shortest period, lowered for the tests).
constexpr std::uint16_t kPollMs = 100;
// The period of the tests that read no mail: each poll is a dovecot session of its own, whose
// processes would only take the machine from what those tests wait for.
constexpr std::uint32_t kIdlePollMs = 600000;

// Texts in words: one character a byte, low byte first, zero-filled to `bytes`.
void PutText(Words& words, const std::string& text, std::size_t bytes) {
    const std::size_t start = words.size();
    words.resize(start + bytes / 2, 0);
    for (std::size_t i = 0; i < text.size() && i < bytes; ++i) {
        words[start + i / 2] |=
            static_cast<std::uint16_t>(static_cast<unsigned char>(text[i]) << (8 * (i % 2)));
    }
}

Words Config(std::uint16_t popPort, std::uint16_t smtpPort, std::uint32_t pollMs = kPollMs) {
    Words w = {static_cast<std::uint16_t>(pollMs & 0xFFFF),
               static_cast<std::uint16_t>(pollMs >> 16)};  // poll period, u32
    PutText(w, "127.0.0.1:" + std::to_string(popPort), 80);
    PutText(w, "127.0.0.1:" + std::to_string(smtpPort), 80);
    PutText(w, "orvo.example", 80);
    PutText(w, kMailbox, 80);
    PutText(w, kMailboxPassword, 80);
    return w;
}

Words Account(std::uint16_t flag, const std::string& user, const std::string& password) {
    Words w = {flag};
    PutText(w, user, 20);
    PutText(w, password, 10);
    return w;
}

Words Alarm(std::uint16_t selector, const std::string& address) {
    Words w = {selector};
    PutText(w, address, 80);
    return w;
}

Words Sender(const std::string& address) {
    Words w;
    PutText(w, address, 80);
    return w;
}

Words Join(std::initializer_list<Words> parts) {
    Words out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One record of a command file.
std::string Record(const Words& payload) {
    std::string r = {static_cast<char>(0x55), 0, static_cast<char>((payload.size() * 2) & 0xFF),
                     static_cast<char>((payload.size() * 2) >> 8)};
    for (const auto w : payload) {
        r.push_back(static_cast<char>(w & 0xFF));
        r.push_back(static_cast<char>(w >> 8));
    }
    return r;
}

Words LoginRecord(const std::string& user, const std::string& password) {
    const std::string text = user + "," + password;
    Words w = {6, 3, 77, static_cast<std::uint16_t>((text.size() + 1) / 2)};
    PutText(w, text, (text.size() + 1) / 2 * 2);
    return w;
}

// The records of a reply file.
std::vector<Words> Records(const std::string& bytes) {
    std::vector<Words> out;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const std::size_t n = static_cast<unsigned char>(bytes[at + 2]) |
                              (static_cast<unsigned char>(bytes[at + 3]) << 8);
        Words w;
        for (std::size_t i = 0; i + 1 < n && at + 5 + i < bytes.size(); i += 2) {
            w.push_back(
                static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at + 4 + i]) |
                                           (static_cast<unsigned char>(bytes[at + 5 + i]) << 8)));
        }
        out.push_back(w);
        at += 4 + n;
    }
    return out;
}

std::string CommandMail(const std::string& from, const std::string& subject,
                        const std::string& file) {
    return "Return-Path: <" + from + ">\r\nFrom: " + from + "\r\nSubject: " + subject +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain\r\n\r\ncomandos\r\n"
           "--b1\r\nContent-Type: application/octet-stream; name=\"cmd.bin\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"cmd.bin\"\r\n\r\n" +
           MailCodec::EncodeBase64(file) + "--b1--\r\n";
}

// An application whose blocks the mailed commands read and write.
class Target : public Aplicacao {
public:
    Target(Bridge* host) : Aplicacao(kTargetId, host) {
        AddMemoria(0x4005, five_);
        AddMemoria(0x4006, six_);
    }
    ~Target() override { SetHost(nullptr); }

private:
    Words five_;
    Words six_;
};

// The words as the settings file writes them: four upper-case hex digits a word.
std::string Hex(const Words& words) {
    std::string out;
    char digits[5];
    for (const auto w : words) {
        std::snprintf(digits, sizeof digits, "%04X", w);
        out += digits;
    }
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MailApplicationTest : public ::testing::Test {
protected:
    MailApplicationTest() : MailApplicationTest(true) {}
    explicit MailApplicationTest(bool withServers)
        : pop_(withServers ? std::make_unique<Pop3>(dir_.Path()) : nullptr),
          smtp_(withServers ? std::make_unique<Smtp>() : nullptr) {}
    void SetUp() override {
        SiteGlobals::Set(1, 0, dir_.Dir());
        KernelState::SetRunning(true);
        PopServer::SetMinPollMs(kPollMs);
        if (!pop_) return;
        // Both servers start side by side.
        ASSERT_TRUE(pop_->Ready());
        ASSERT_TRUE(smtp_->Ready());
    }
    void TearDown() override {
        server_.reset();
        target_.reset();
        KernelState::SetRunning(false);
        MailClient::SetAlarmPeriod(MailClient::kAlarmPeriodSeconds);
        MailClient::SetAnswerWait(MailClient::kAnswerWaitMs);
        MailClient::SetLoginClock(nullptr);
        PopServer::SetMinPollMs(PopServer::kMinPollMs);
    }
    void Store(std::uint16_t app, std::uint16_t key, const Words& words) {
        DataBank::Write(app, key, words.data(), static_cast<std::uint16_t>(words.size()), 0xFFFF);
    }
    // The applications start as the sequencer starts them: they load their blocks first. Their
    // hosts start once they are made, so that nothing (such as the store's notices of the
    // blocks written above) reaches an object still being made.
    void StartApplications() {
        // The store writes on a task of its own, in order: once it has answered a read, every
        // block written before is stored, and its notices of them went to no object. So each
        // application loads its blocks once, as at a console's start, and the mail server makes
        // its client once.
        auto box = Mensagens::CreateMailbox("store-sync", 0);
        ASSERT_NE(box, nullptr);
        Mensagens::SetAcceptance(*box, 0, {kStoreSyncId}, {});
        DataBank::Read(kServerId, MailServer::PARAM_MAIL_CONFIG, kStoreSyncId);
        for (int i = 0; i < 1000 && box->Pending() == 0; ++i)
            Task::Sleep(10);
        ASSERT_NE(box->Pending(), 0u) << "the store answered";
        Mensagens::DestroyMailbox(box);
        target_ = std::make_unique<Target>(&targetHost_);
        server_ = std::make_unique<MailServer>(kServerId, &mailHost_, timings_);
        mailHost_.Start();
        targetHost_.Start();
        const std::uint16_t now[] = {Apl::START_NOW};
        Mensagens::Send(nullptr, ObjectId::APP_STARTUP, kTargetId, MSG_APLICACAO, Apl::APL_START,
                        now, 1);
        Mensagens::Send(nullptr, ObjectId::APP_STARTUP, kServerId, MSG_APLICACAO, Apl::APL_START,
                        now, 1);
        for (int i = 0; i < 1000 && !(server_->IsStarted() && target_->IsStarted()); ++i) {
            Task::Sleep(10);
        }
        ASSERT_TRUE(server_->IsStarted());
    }
    // The mail servers are the peers' unless ports are given. The configuration goes last, as
    // the server loads it last: the store's notice of each block reaches the server when it
    // starts, and the client that the configuration makes must find the other blocks there.
    void StoreDefaults(const Words& alarms = {}, std::uint32_t pollMs = kPollMs,
                       std::uint16_t popPort = 0, std::uint16_t smtpPort = 0) {
        Store(kServerId, MailServer::PARAM_MAIL_CONTAS,
              Join({Account(0, "oper", "x1"), Account(1, "admin", kAccountPassword)}));
        Store(kServerId, MailServer::PARAM_MAIL_REMETENTES,
              Join({Sender("other@example.com"), Sender("Admin@Example.com")}));
        Store(kServerId, MailServer::PARAM_MAIL_ALARMES, alarms);
        Store(kTargetId, 0x4005, {0x1111, 0x2222});
        Store(kServerId, MailServer::PARAM_MAIL_CONFIG,
              Config(popPort != 0 ? popPort : pop_->Port(),
                     smtpPort != 0 ? smtpPort : smtp_->Port(), pollMs));
    }

    class Pop3 {
    public:
        // dovecot works in a directory inside the test's own.
        // dovecot, and the mailbox's own mail server in front of it (the intake), which takes a
        // mail under the Received line that names the address it came from.
        explicit Pop3(const std::string& dir)
            : peer_({ORVO_PYTHON, std::string(ORVO_PEERS_DIR) + "/mail_peers.py", "pop3", "--user",
                     kMailbox, "--password", kMailboxPassword, "--dir", dir, "--intake"}) {}
        // Waits until the server listens; false when it did not start.
        bool Ready() {
            const std::string ready = peer_.WaitFor("\"ev\": \"(ready|error)\"", 30s);
            port_ = static_cast<std::uint16_t>(
                std::atoi(PeerProcess::Field(ready, "\"port\": (\\d+)").c_str()));
            return port_ != 0;
        }
        std::uint16_t Port() const { return port_; }
        // Put straight into the mailbox: no line of the mailbox's server tells where it came from.
        void Add(const std::string& message) {
            ASSERT_TRUE(peer_.CommandAndWait("{\"cmd\": \"add\", \"data\": \"" +
                                             mailtest::Base64(message) + "\"}"));
        }
        // Mailed to the mailbox's server from the local address `fromIp`, whose HELO is `helo`.
        void Deliver(const std::string& fromIp, const std::string& helo,
                     const std::string& message) {
            ASSERT_TRUE(peer_.CommandAndWait("{\"cmd\": \"deliver\", \"from_ip\": \"" + fromIp +
                                             "\", \"helo\": \"" + helo + "\", \"data\": \"" +
                                             mailtest::Base64(message) + "\"}"));
        }
        int Count() {
            peer_.Command("{\"cmd\": \"count\"}");
            return std::atoi(
                PeerProcess::Field(peer_.WaitFor("\"ev\": \"count\"", 10s), "\"n\": (\\d+)")
                    .c_str());
        }
        // A mail is gone from the box only once the server's QUIT ends its session, which may
        // come after the reply it mailed.
        bool WaitEmpty() {
            for (int i = 0; i < 1500; ++i) {
                if (Count() == 0) return true;
                Task::Sleep(20);
            }
            return false;
        }

    private:
        PeerProcess peer_;
        std::uint16_t port_ = 0;
    };

    class Smtp {
    public:
        Smtp() : peer_({ORVO_PYTHON, std::string(ORVO_PEERS_DIR) + "/mail_peers.py", "smtp"}) {}
        bool Ready() {
            const std::string ready = peer_.WaitFor("\"ev\": \"(ready|error)\"", 30s);
            port_ = static_cast<std::uint16_t>(
                std::atoi(PeerProcess::Field(ready, "\"port\": (\\d+)").c_str()));
            return port_ != 0;
        }
        std::uint16_t Port() const { return port_; }
        std::string Next(std::chrono::milliseconds timeout = 30s) {
            return peer_.WaitFor("\"ev\": \"message\"", timeout);
        }

    private:
        PeerProcess peer_;
        std::uint16_t port_ = 0;
    };

    // A hand-written server that drips (mail_peers.py drip): `first`, then `repeat` over and
    // over, a byte every 50 ms, on every connection until told to pass them on to a sound server.
    class Drip {
    public:
        Drip(const std::string& first, const std::string& repeat)
            : peer_({ORVO_PYTHON, std::string(ORVO_PEERS_DIR) + "/mail_peers.py", "drip", "--first",
                     first, "--repeat", repeat, "--every", "0.05"}) {
            const std::string ready = peer_.WaitFor("\"ev\": \"(ready|error)\"", 30s);
            port_ = static_cast<std::uint16_t>(
                std::atoi(PeerProcess::Field(ready, "\"port\": (\\d+)").c_str()));
        }
        std::uint16_t Port() const { return port_; }
        // Waits until `n` dripped connections have been closed by their client; their lengths
        // in seconds, as the server measured them.
        std::vector<double> WaitClosed(std::size_t n, std::chrono::milliseconds timeout = 30s) {
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            while (peer_.Count("\"ev\": \"closed\"") < n &&
                   std::chrono::steady_clock::now() < deadline) {
                peer_.WaitFor("\"ev\": \"closed\"", 100ms);
            }
            std::vector<double> seconds;
            for (const auto& line : peer_.Lines()) {
                if (line.find("\"ev\": \"closed\"") != std::string::npos)
                    seconds.push_back(std::atof(mailtest::JsonValue(line, "seconds").c_str()));
            }
            return seconds;
        }
        // From now on every connection is passed on to the server on `port`.
        void Sound(std::uint16_t port) {
            ASSERT_TRUE(
                peer_.CommandAndWait("{\"cmd\": \"sound\", \"to\": " + std::to_string(port) + "}"));
        }

    private:
        PeerProcess peer_;
        std::uint16_t port_ = 0;
    };

    TempDir dir_;
    // The sessions' times of the mail server the test makes.
    MailTimings timings_;
    // dovecot and aiosmtpd run beside the test unless it has no use for them.
    std::unique_ptr<Pop3> pop_;
    std::unique_ptr<Smtp> smtp_;
    // The pool exists before the hosts, whose mailboxes it holds.
    MiddleWare middleware_;
    DataBank bank_;
    ControleDeId ids_{ObjectId::APP_DYNAMIC_FIRST, ObjectId::APP_DYNAMIC_LAST};
    Router mailHost_{"BRG:MailServer"};
    Router targetHost_{"RTR:Target"};
    std::unique_ptr<Target> target_;
    std::unique_ptr<MailServer> server_;
};

TEST_F(MailApplicationTest, MailedCommandsRunAndTheReplyGoesBackToTheSender) {
    // The two commands that get no answer wait less; the others are answered at once.
    MailClient::SetAnswerWait(500);
    StoreDefaults();
    DebugCapture capture;
    StartApplications();
    ASSERT_NE(server_->Client(), nullptr);
    EXPECT_EQ(server_->State(), Trap::STATE_RUNNING);

    const std::string file = Record(LoginRecord("admin", kAccountPassword)) +
                             Record({3, 4, kTargetId, 0x4005, 0}) +           // read
                             Record({3, 5, kTargetId, 0x4006, 3, 7, 8, 9}) +  // write three words
                             Record({6, 3, kServerId, 0}) +          // the mail server's state
                             Record({6, 3, kMissingId, 0}) +         // a silent destination
                             Record({9, 42, 0, 0}) +                 // a kind no one handles
                             Record({3, 7, kTargetId, 0x4005, 0}) +  // a code that sends nothing
                             std::string("\x55\x00\xB9\x0B", 4) +
                             std::string(3001, 'z') +               // too long: reading ends
                             Record({3, 3, kTargetId, 0x4005, 0});  // never run (would clear)
    pop_->Add(CommandMail("Admin <admin@example.com>", "Comandos", file));

    const std::string m = smtp_->Next();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(JsonText(m, "rcpt_tos"), kAdmin);
    EXPECT_EQ(JsonText(m, "mail_from"), kMailbox);
    EXPECT_EQ(JsonText(m, "subject"), "Re:Comandos");
    EXPECT_EQ(JsonText(m, "text"), "DrvLoader::Cliente");
    EXPECT_EQ(JsonText(m, "defects"), "");
    const auto records = Records(MailCodec::DecodeBase64(JsonText(m, "attachment_data")));
    const std::vector<Words> expected = {
        {6, 0x8003, 1, 77, 0, 0},                              // login accepted
        {3, 0x8004, 1, kTargetId, 0x4005, 2, 0x1111, 0x2222},  // read
        {3, 0x8005, 1, kTargetId, 0x4006, 0},                  // write
        {6, 0x8003, Trap::STATE_RUNNING, kServerId, 0},        // state of the mail server
        {6, 0x8003, 3, 0, 0, 0},                               // no answer
        {6, 0x802A, 0, 0, 0, 0},                               // unknown kind
        {6, 0x8007, 3, 0, 0, 0},                               // no answer
    };
    EXPECT_EQ(records, expected);
    EXPECT_NE(ReadFile(dir_.Dir() + "Orvo.ini").find("0003000700080009"), std::string::npos);
    EXPECT_TRUE(pop_->WaitEmpty());
    // The command file held a password, and the reply may hold settings: neither is kept.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Dir() + "Log/Mail"));

    // The account's trace flag opened the mail trace; no password reached it or the log.
    std::string traces;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Dir() + "Log")) {
        if (e.is_regular_file()) traces += ReadFile(e.path().string());
    }
    EXPECT_NE(traces.find("Login Aceito"), std::string::npos);
    for (const char* secret : {kAccountPassword, kMailboxPassword}) {
        EXPECT_EQ(traces.find(secret), std::string::npos) << secret;
        for (const auto& line : capture.Lines()) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

TEST_F(MailApplicationTest, WrongPasswordGetsARefusalAndRunsNothing) {
    StoreDefaults();
    StartApplications();
    const std::string file = Record(LoginRecord("admin", "wrong")) +
                             Record(LoginRecord("admin", kAccountPassword)) +
                             Record({3, 5, kTargetId, 0x4006, 1, 5});
    pop_->Add(CommandMail(kAdmin, "Comandos", file));
    const std::string m = smtp_->Next();
    EXPECT_EQ(JsonText(m, "rcpt_tos"), kAdmin);
    EXPECT_EQ(JsonText(m, "text"), "Login não foi aceito");
    EXPECT_EQ(JsonText(m, "attachment_data"), "");
    EXPECT_EQ(ReadFile(dir_.Dir() + "Orvo.ini").find("00010005"), std::string::npos)
        << "nothing after the refused login ran";
}

TEST_F(MailApplicationTest, UnauthorisedSendersAndMailsWithoutCommandsGetNoAnswer) {
    StoreDefaults();
    DebugCapture capture;
    StartApplications();
    const std::string file =
        Record(LoginRecord("admin", kAccountPassword)) + Record({3, 5, kTargetId, 0x4006, 1, 5});
    pop_->Add(CommandMail("intruder@example.net", "Comandos", file));
    ASSERT_TRUE(capture.WaitFor("remetente não autorizado ignorada: intruder@example.net", 30s));
    // From an allowed sender, but with no attachment: read and deleted, never answered.
    pop_->Add(
        "Return-Path: <admin@example.com>\r\nFrom: admin@example.com\r\nSubject: so texto"
        "\r\n\r\nnada\r\n");
    ASSERT_TRUE(pop_->WaitEmpty());
    pop_->Add(CommandMail(kAdmin, "depois", Record(LoginRecord("admin", "wrong"))));
    const std::string m = smtp_->Next();
    EXPECT_EQ(JsonText(m, "subject"), "Re:depois") << "the first mail got no answer";
    EXPECT_EQ(ReadFile(dir_.Dir() + "Orvo.ini").find("00010005"), std::string::npos);
}

TEST_F(MailApplicationTest, ErrorTrapsAreMailedToTheirRecipients) {
    StoreDefaults(
        Join({Alarm(7, "a@example.com"), Alarm('*', "b@example.com"), Alarm('!', "c@example.com")}),
        kIdlePollMs);
    StartApplications();
    ASSERT_NE(server_->Client(), nullptr);
    auto trap = [](std::uint16_t error, const std::string& text) {
        Words w = {error};
        PutText(w, text, (text.size() + 2) / 2 * 2);
        Mensagens::Send(nullptr, 10999, ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_ERROR,
                        w.data(), static_cast<std::uint16_t>(w.size()));
    };
    trap(7, "Falha no link");
    std::vector<std::string> to;
    for (int i = 0; i < 2; ++i) {
        const std::string m = smtp_->Next();
        to.push_back(JsonText(m, "rcpt_tos"));
        EXPECT_EQ(JsonText(m, "subject"), MailClient::kAlarmSubject);
        EXPECT_EQ(
            JsonText(m, "text"),
            "Erro 7: Falha no link\r\nEsta mensagem é gerada automaticamente pelo servidor Orvo. "
            "Não retorne este email!\r\nNomeDoCliente");
        EXPECT_EQ(JsonText(m, "defects"), "");
    }
    std::sort(to.begin(), to.end());
    EXPECT_EQ(to, (std::vector<std::string>{"a@example.com", "b@example.com"}));
    // c takes only errors no one else takes: the next mail is the one of a later error, which
    // would have come after any mail to c.
    trap(8, "Depois");
    const std::string next = smtp_->Next();
    EXPECT_EQ(JsonText(next, "rcpt_tos"), "b@example.com");
    EXPECT_EQ(JsonText(next, "text").rfind("Erro 8: Depois", 0), 0u)
        << "c takes only errors no one else takes";
}

TEST_F(MailApplicationTest, AlarmMailCarriesASampleOfTheConsoleTraceWhenItIsOpen) {
    // The same error several times, each mailed.
    MailClient::SetAlarmPeriod(0);
    StoreDefaults(Alarm('*', "ops@example.com"));
    StartApplications();
    auto trap = [] {
        Words w = {7};
        PutText(w, "Falha", 6);
        Mensagens::Send(nullptr, 10999, ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_ERROR,
                        w.data(), static_cast<std::uint16_t>(w.size()));
    };
    // No console trace: the attachment is there, empty.
    trap();
    std::string m = smtp_->Next();
    EXPECT_EQ(JsonText(m, "rcpt_tos"), "ops@example.com");
    EXPECT_EQ(JsonText(m, "attachment_name"), "Amostra.log");
    EXPECT_EQ(JsonText(m, "attachment_data"), "");

    // The mail client's own trace (opened by the admin account's flag at its login) is not the
    // console's: the sample stays empty.
    pop_->Add(CommandMail(
        kAdmin, "Comandos",
        Record(LoginRecord("admin", kAccountPassword)) + Record({3, 4, kTargetId, 0x4005, 0})));
    m = smtp_->Next();
    ASSERT_EQ(JsonText(m, "subject"), "Re:Comandos");
    trap();
    m = smtp_->Next();
    EXPECT_EQ(JsonText(m, "attachment_data"), "");

    // The exchange link's trace opens: each alarm carries its current hour file as it is then.
    {
        Trace link("PABX", "Ethernet", "Pabx");
        ConsoleTrace::Register(&link);
        link.Printf("quadro do PABX");
        ASSERT_TRUE(link.WaitIdle(10000));
        trap();
        m = smtp_->Next();
        ASSERT_EQ(JsonText(m, "rcpt_tos"), "ops@example.com");
        const std::string sample = MailCodec::DecodeBase64(JsonText(m, "attachment_data"));
        EXPECT_EQ(sample.rfind("PABX\r\n", 0), 0u) << sample;
        EXPECT_NE(sample.find("quadro do PABX"), std::string::npos) << sample;
        EXPECT_TRUE(std::filesystem::exists(link.Directory() + "/Amostra.log"));
        ConsoleTrace::Withdraw(&link);
    }
    // Closed again: nothing to attach.
    trap();
    m = smtp_->Next();
    EXPECT_EQ(JsonText(m, "attachment_data"), "");
}

// Refused tool logins publish an error each; the alarm mail goes out once for all of them.
TEST_F(MailApplicationTest, AThousandRefusedToolLoginsSendOneAlarmMail) {
    constexpr std::size_t kLogins = 1000;
    // Every login checked (no hold-off): each refusal is an error trap.
    ToolServer::SetLoginHoldOff(0, 0);
    StoreDefaults(Alarm('*', "ops@example.com"), kIdlePollMs);
    Store(ObjectId::APP_PROG_SERVER, ParamKey::PARAM_PORTA, {0});
    Store(ObjectId::APP_PROG_SERVER, ParamKey::PARAM_CONTAS, ToolAccount::Words(0, "ana", "1234"));
    Router tools{"RTR:Geral"};
    auto prog = std::make_unique<ProgServer>(ObjectId::APP_PROG_SERVER, &tools);
    tools.Start();
    StartApplications();
    const std::uint16_t now[] = {Apl::START_NOW};
    Mensagens::Send(nullptr, ObjectId::APP_STARTUP, ObjectId::APP_PROG_SERVER, MSG_APLICACAO,
                    Apl::APL_START, now, 1);
    for (int i = 0; i < 1000 && prog->ListenPort() == 0; ++i)
        Task::Sleep(10);
    ASSERT_NE(prog->ListenPort(), 0);
    ASSERT_NE(server_->Client(), nullptr);

    // {6, 3, 0, n, "ana,0000"}: a wrong password.
    const std::string text = "ana,0000";
    std::vector<std::uint8_t> frame = {
        0x55, static_cast<std::uint8_t>(8 + 2 * text.size()), 0, 6, 0, 3, 0, 0,
        0,    static_cast<std::uint8_t>(text.size()),         0};
    for (char c : text) {
        frame.push_back(static_cast<std::uint8_t>(c));
        frame.push_back(0);
    }
    // A few tools at a time: each gets its refusal, then the server closes its connection. A
    // connection that the server turned away at once (its clients are still being removed) got
    // no answer and is made again.
    constexpr std::size_t kAtOnce = 4;
    constexpr long kAnswerBytes = 3 + 10;
    std::size_t refused = 0;
    while (refused < kLogins) {
        std::vector<platform::Socket::Handle> tools;
        for (std::size_t i = 0; i < std::min(kAtOnce, kLogins - refused); ++i) {
            tools.push_back(platform::Socket::CreateTcp());
            ASSERT_EQ(platform::Socket::Connect(tools.back(), platform::Socket::kLoopback,
                                                prog->ListenPort()),
                      platform::Socket::ConnectResult::kConnected);
            ASSERT_EQ(platform::Socket::Send(tools.back(), frame.data(), frame.size()),
                      static_cast<long>(frame.size()));
        }
        for (platform::Socket::Handle& s : tools) {
            platform::Socket::SetReceiveTimeout(s, 10000);
            std::uint8_t buffer[64];
            long got = 0;
            for (long n; (n = platform::Socket::Recv(s, buffer, sizeof buffer)) > 0;)
                got += n;
            if (got >= kAnswerBytes) ++refused;
            platform::Socket::Close(s);
        }
    }
    // A last error of another kind: its mail comes after any that the refusals made.
    Words last = {7};
    PutText(last, "Fim", 4);
    Mensagens::Send(nullptr, 10999, ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_ERROR,
                    last.data(), static_cast<std::uint16_t>(last.size()));
    std::size_t loginMails = 0;
    for (;;) {
        const std::string m = smtp_->Next();
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(JsonText(m, "rcpt_tos"), "ops@example.com");
        const std::string body = JsonText(m, "text");
        if (body.rfind("Erro 7: Fim", 0) == 0) break;
        EXPECT_NE(body.find("Usuario invalido ao conectar programador"), std::string::npos) << m;
        ++loginMails;
    }
    EXPECT_EQ(loginMails, 1u);
    server_.reset();
    prog.reset();
    tools.Stop();
    ToolServer::SetLoginHoldOff(ToolServer::kLoginFirstHoldSeconds,
                                ToolServer::kLoginMaxHoldSeconds);
}

// At the end of the period the repeats of an error go out in one mail that says how many.
TEST_F(MailApplicationTest, TheRepeatsOfAnErrorAreMailedTogetherWhenThePeriodEnds) {
    // The fifty events reach the client well within the period.
    MailClient::SetAlarmPeriod(0.5);
    StoreDefaults(Alarm('*', "ops@example.com"), kIdlePollMs);
    StartApplications();
    ASSERT_NE(server_->Client(), nullptr);
    Words w = {7};
    PutText(w, "Falha", 6);
    for (int i = 0; i < 50; ++i) {
        Mensagens::Send(nullptr, 10999, ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_ERROR,
                        w.data(), static_cast<std::uint16_t>(w.size()));
    }
    EXPECT_EQ(JsonText(smtp_->Next(), "text"),
              "Erro 7: Falha\r\nEsta mensagem é gerada automaticamente pelo servidor Orvo. "
              "Não retorne este email!\r\nNomeDoCliente");
    EXPECT_EQ(JsonText(smtp_->Next(), "text"),
              "Erro 7: Falha\r\nEste aviso representa 49 ocorrências deste alarme desde o aviso "
              "anterior."
              "\r\nEsta mensagem é gerada automaticamente pelo servidor Orvo. "
              "Não retorne este email!\r\nNomeDoCliente");
    // One repeat is mailed as one, not as a new error.
    w = {8};
    PutText(w, "Outra", 6);
    for (int i = 0; i < 2; ++i) {
        Mensagens::Send(nullptr, 10999, ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_ERROR,
                        w.data(), static_cast<std::uint16_t>(w.size()));
    }
    EXPECT_EQ(JsonText(smtp_->Next(), "text").rfind("Erro 8: Outra\r\nEsta mensagem", 0), 0u);
    EXPECT_EQ(JsonText(smtp_->Next(), "text")
                  .rfind("Erro 8: Outra\r\nEste aviso representa 1 ocorrência deste alarme desde o "
                         "aviso anterior.\r\n",
                         0),
              0u);
}

TEST_F(MailApplicationTest, OnlyTheCatchAllRecipientGetsAnErrorNoOneElseTakes) {
    StoreDefaults(Join({Alarm('!', "c@example.com"), Alarm(9, "d@example.com")}), kIdlePollMs);
    StartApplications();
    Words w = {7};
    PutText(w, "x", 2);
    Mensagens::Send(nullptr, 10999, ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_ERROR, w.data(),
                    static_cast<std::uint16_t>(w.size()));
    EXPECT_EQ(JsonText(smtp_->Next(), "rcpt_tos"), "c@example.com");
    // Nothing more for error 7: the next mail is the one of a later error 9, for d alone.
    w = {9};
    PutText(w, "y", 2);
    Mensagens::Send(nullptr, 10999, ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_ERROR, w.data(),
                    static_cast<std::uint16_t>(w.size()));
    const std::string next = smtp_->Next();
    EXPECT_EQ(JsonText(next, "rcpt_tos"), "d@example.com");
    EXPECT_EQ(JsonText(next, "text").rfind("Erro 9: y", 0), 0u);
}

// Between two command mails, mails from anyone with lines no reader takes (a header line of 9,000
// characters and of 1 MB, a base64 line of 20 kB): each is deleted and named once in the log, and
// both command mails are answered, the older first.
TEST_F(MailApplicationTest, MailsWithOverlongLinesNeverHoldUpTheCommandMails) {
    StoreDefaults();
    DebugCapture capture;
    const std::string read =
        Record(LoginRecord("admin", kAccountPassword)) + Record({3, 4, kTargetId, 0x4005, 0});
    pop_->Add(CommandMail(kAdmin, "older", read));
    pop_->Add("Return-Path: <anyone@example.net>\r\nSubject: h9000\r\nX-Long: " +
              std::string(9000, 'h') + "\r\n\r\ncorpo\r\n");
    pop_->Add("Return-Path: <anyone@example.net>\r\nSubject: h1mb\r\nX-Long: " +
              std::string(1 << 20, 'h') + "\r\n\r\ncorpo\r\n");
    pop_->Add(
        "Return-Path: <anyone@example.net>\r\nSubject: b20k\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        mailtest::Base64(std::string(15000, 'x')) + "\r\n--b--\r\n");
    pop_->Add(CommandMail(kAdmin, "newer", read));
    StartApplications();
    for (const char* subject : {"Re:older", "Re:newer"}) {
        const std::string m = smtp_->Next();
        EXPECT_EQ(JsonText(m, "subject"), subject);
        EXPECT_EQ(JsonText(m, "text"), "DrvLoader::Cliente");
    }
    EXPECT_TRUE(pop_->WaitEmpty());
    for (const char* subject : {"h9000", "h1mb", "b20k"}) {
        const std::string line =
            "com linha de mais de 8192 caracteres descartada (de "
            "anyone@example.net, assunto \"" +
            std::string(subject) + "\")";
        std::size_t named = 0;
        for (const auto& l : capture.Lines())
            named += l.find(line) != std::string::npos ? 1 : 0;
        EXPECT_EQ(named, 1u) << subject;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Dir() + "Log/Mail"));
}

TEST_F(MailApplicationTest, CommandMailsRunInTheOrderTheyWereSent) {
    StoreDefaults();
    for (std::uint16_t n = 1; n <= 3; ++n) {
        pop_->Add(CommandMail(
            kAdmin, "set" + std::to_string(n),
            Record(LoginRecord("admin", kAccountPassword)) +
                Record({3, 5, kTargetId, 0x4006, 1, static_cast<std::uint16_t>(0xBEE0 + n)})));
    }
    StartApplications();
    for (const char* subject : {"Re:set1", "Re:set2", "Re:set3"})
        EXPECT_EQ(JsonText(smtp_->Next(), "subject"), subject);
    EXPECT_NE(ReadFile(dir_.Dir() + "Orvo.ini").find("0001BEE3"), std::string::npos)
        << "the last mail sent sets the value";
}

// A command mail with two attachments, mails from an unauthorised sender with many, and a mail
// whose MIME walk fails after an attachment was saved: nothing stays in the mail directory.
TEST_F(MailApplicationTest, NoMailLeavesAFileInTheMailDirectory) {
    StoreDefaults();
    auto part = [](const std::string& name, const std::string& content) {
        return "--b1\r\nContent-Type: application/octet-stream; name=\"" + name +
               "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + MailCodec::EncodeBase64(content);
    };
    auto mail = [](const std::string& from, const std::string& subject, const std::string& parts) {
        return "Return-Path: <" + from + ">\r\nSubject: " + subject +
               "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n" +
               parts + "--b1--\r\n";
    };
    const std::string commands =
        Record(LoginRecord("admin", kAccountPassword)) + Record({3, 4, kTargetId, 0x4005, 0});
    pop_->Add(mail(
        kAdmin, "duas",
        part("first.bin", std::string("admin,") + kAccountPassword) + part("cmd.bin", commands)));
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += part("f" + std::to_string(i) + ".bin", commands);
    for (int i = 0; i < 5; ++i)
        pop_->Add(mail("intruder@example.net", "muitas", many));
    pop_->Add(mail(kAdmin, "quebrada",
                   part("saved.bin", commands) +
                       "--b1\r\nContent-Type: application/octet-stream; name=\"bad.bin\"\r\n"
                       "Content-Transfer-Encoding: 7bit\r\n\r\nabc\r\n"));
    pop_->Add(CommandMail(kAdmin, "ultima", commands));
    StartApplications();
    for (const char* subject : {"Re:duas", "Re:ultima"}) {
        const std::string m = smtp_->Next();
        EXPECT_EQ(JsonText(m, "subject"), subject);
        EXPECT_EQ(JsonText(m, "text"), "DrvLoader::Cliente");
    }
    EXPECT_TRUE(pop_->WaitEmpty());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Dir() + "Log/Mail"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// The clock of the mailed logins' bound: every reading moves it a quarter of a second, so that a
// flood of mails handled in a few seconds stands for minutes of guessing.
std::atomic<std::int64_t> g_loginClockMs{1000000};
constexpr std::int64_t kLoginClockStepMs = 250;
double SteppingClock() {
    return static_cast<double>(g_loginClockMs.fetch_add(kLoginClockStepMs)) / 1000.0;
}

TEST_F(MailApplicationTest, GuessingPasswordsByMailIsBoundedAndTheRightOneWorksOnceItStops) {
    constexpr int kGuesses = 200;
    MailClient::SetLoginClock(&SteppingClock);
    StoreDefaults();
    DebugCapture capture;
    StartApplications();
    ASSERT_NE(server_->Client(), nullptr);
    const std::int64_t start = g_loginClockMs.load();
    for (int i = 0; i < kGuesses; ++i) {
        pop_->Add(CommandMail(kAdmin, "g" + std::to_string(i),
                              Record(LoginRecord("admin", "Zz" + std::to_string(10000 + i)))));
    }
    ASSERT_TRUE(pop_->WaitEmpty());
    MailLoginLimit& logins = server_->Client()->Logins();
    ASSERT_EQ(logins.Refusals(), static_cast<std::size_t>(kGuesses));
    const double minutes = static_cast<double>(g_loginClockMs.load() - start) / 60000.0;
    // As a tool's login: a hold of 1 s doubling up to 30 s after each wrong password.
    EXPECT_LE(static_cast<double>(logins.FailedChecks()), 7 + 2 * minutes)
        << "checked in " << minutes << " minutes";
    EXPECT_GE(logins.FailedChecks(), 1u);
    std::size_t lines = 0;
    for (const auto& line : capture.Lines())
        lines += line.find("login de comando por email recusado") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1u) << "one line a minute, the rest counted";

    // The guessing stops; a while later the right password from the allowed sender gets in.
    g_loginClockMs += 120000;
    pop_->Add(CommandMail(
        kAdmin, "certa",
        Record(LoginRecord("admin", kAccountPassword)) + Record({3, 4, kTargetId, 0x4005, 0})));
    std::size_t replies = 0;
    for (;;) {
        const std::string m = smtp_->Next();
        ASSERT_FALSE(m.empty());
        if (JsonText(m, "subject") == "Re:certa") {
            EXPECT_EQ(JsonText(m, "text"), "DrvLoader::Cliente");
            break;
        }
        EXPECT_EQ(JsonText(m, "text").rfind("Login não foi aceito", 0), 0u);
        ++replies;
    }
    EXPECT_GE(replies, 1u);
    EXPECT_LE(static_cast<double>(replies), 1 + minutes) << "at most one reply a minute";
    MailClient::SetLoginClock(nullptr);
}

// The clock of the mailed logins' bound, moved by the test: each batch of mails is handled at one
// moment of it.
std::atomic<std::int64_t> g_batchClockMs{2000000};
double BatchClock() {
    return static_cast<double>(g_batchClockMs.load()) / 1000.0;
}

// A forger mails wrong passwords in the allowed sender's name and its user every 2 s, beside the
// administrator, who mails the right one every 10 s: ten seconds of mail at a time, five forged
// mails with the administrator's amid them.
class ForgerBesideTheAdministratorTest : public MailApplicationTest {
protected:
    static constexpr int kBatches = 9;
    static constexpr std::int64_t kBatchMs = 10000;
    static constexpr int kForgedPerBatch = 5;

    // The batches whose mail of the administrator got in (0: his login before the forger
    // began).
    std::vector<int> Run(bool received) {
        MailClient::SetLoginClock(&BatchClock);
        StoreDefaults();
        StartApplications();
        auto mail = [&](bool forger, const std::string& subject, const std::string& password) {
            const std::string text =
                CommandMail(kAdmin, subject, Record(LoginRecord("admin", password)));
            if (!received) {
                pop_->Add(text);
            } else if (forger) {
                // Greeting the server with the administrator's address: only what the server saw
                // counts.
                pop_->Deliver("127.0.0.66", "[127.0.0.10]", text);
            } else {
                pop_->Deliver("127.0.0.10", "admin.example.com", text);
            }
        };
        mail(false, "a0", kAccountPassword);
        EXPECT_TRUE(pop_->WaitEmpty());
        for (int b = 1; b <= kBatches; ++b) {
            g_batchClockMs += kBatchMs;
            for (int i = 0; i < kForgedPerBatch; ++i) {
                mail(true, "f" + std::to_string(b) + "-" + std::to_string(i),
                     "Zz" + std::to_string(10 * b + i));
                if (i == 2) mail(false, "a" + std::to_string(b), kAccountPassword);
            }
            EXPECT_TRUE(pop_->WaitEmpty());
        }
        // Every reply was queued when its mail was handled: all are out once the queue is empty.
        SmtpServer& sender = server_->Client()->Sender();
        for (int i = 0; i < 3000 && sender.Queued() != 0; ++i)
            Task::Sleep(10);
        EXPECT_EQ(sender.Queued(), 0u);
        std::vector<int> in;
        for (std::uint32_t n = 0; n < sender.Sent(); ++n) {
            const std::string m = smtp_->Next();
            const std::string subject = JsonText(m, "subject");
            if (JsonText(m, "text") != "DrvLoader::Cliente") continue;
            EXPECT_EQ(subject.rfind("Re:a", 0), 0u) << "a forged login got in: " << subject;
            in.push_back(std::atoi(subject.substr(4).c_str()));
        }
        std::sort(in.begin(), in.end());
        // Guessing stays bounded all the while: the holds and a look each hold period.
        EXPECT_LE(server_->Client()->Logins().FailedChecks(), 6u + 4u * kBatches / 6u);
        return in;
    }
};

// The mailbox's server writes where each mail came from: the forger holds only its own address.
TEST_F(ForgerBesideTheAdministratorTest, WithTheServersReceivedLineTheRightPasswordIsNeverHeld) {
    std::vector<int> all(kBatches + 1);
    for (int b = 0; b <= kBatches; ++b)
        all[static_cast<std::size_t>(b)] = b;
    EXPECT_EQ(Run(true), all);
}

// No line of the mailbox's server: the forger's mails and the administrator's look alike but for
// the password, and the hold period's look lets the right one in within 30 s and two of his
// tries (five batches) of a refusal.
TEST_F(ForgerBesideTheAdministratorTest, WithoutItTheRightPasswordGetsInWithinTheBound) {
    constexpr int kBoundBatches = (30000 + 2 * kBatchMs) / kBatchMs;
    const std::vector<int> in = Run(false);
    ASSERT_FALSE(in.empty());
    EXPECT_EQ(in.front(), 0);
    for (int refused = 1; refused <= kBatches; ++refused) {
        if (std::find(in.begin(), in.end(), refused) != in.end()) continue;
        const auto next = std::upper_bound(in.begin(), in.end(), refused);
        if (next == in.end()) {
            EXPECT_LT(kBatches - refused, kBoundBatches) << "refused at batch " << refused;
        } else {
            EXPECT_LE(*next - refused, kBoundBatches) << "refused at batch " << refused;
        }
    }
}

// A server that drips a byte every 50 ms, well within the per-byte time-out, for SMTP ("220-"
// continuation lines) and for POP3 (a greeting that never ends): each session is closed at its
// deadline with its line, and tried again; the alarms wait in their queue, and once the servers
// answer soundly every alarm goes out and the mailed command is run.
TEST_F(MailApplicationTest, DrippingServersHoldNoMailPastTheSessionDeadline) {
    timings_.sessionMs = 2000;
    timings_.byteTimeoutMs = 1500;
    timings_.smtpRetryMs = 100;
    MailClient::SetAlarmPeriod(0);
    Drip smtpDrip("", "220-hello\\r\\n");
    Drip popDrip("+OK ", ".");
    ASSERT_NE(smtpDrip.Port(), 0);
    ASSERT_NE(popDrip.Port(), 0);
    StoreDefaults(Alarm('*', "ops@example.com"), kPollMs, popDrip.Port(), smtpDrip.Port());
    DebugCapture capture;
    pop_->Add(CommandMail(
        kAdmin, "Comandos",
        Record(LoginRecord("admin", kAccountPassword)) + Record({3, 4, kTargetId, 0x4005, 0})));
    StartApplications();
    ASSERT_NE(server_->Client(), nullptr);
    for (std::uint16_t error = 7; error <= 9; ++error) {
        Words w = {error};
        PutText(w, "Falha", 6);
        Mensagens::Send(nullptr, 10999, ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_ERROR,
                        w.data(), static_cast<std::uint16_t>(w.size()));
    }
    // Without the deadline a session would last until the drip passes a bound of its own: a
    // reply's 100 lines (55 s), a status line's 512 characters (25 s). The server counts from
    // the connection, which the client makes some time after its session began.
    for (Drip* drip : {&smtpDrip, &popDrip}) {
        const std::vector<double> closed = drip->WaitClosed(2);
        ASSERT_GE(closed.size(), 2u) << "each try is a session of its own";
        for (const double seconds : closed) {
            EXPECT_GE(seconds, 1.5);
            EXPECT_LT(seconds, 15.0);
        }
    }
    for (const auto& [protocol, port] :
         {std::pair<std::string, std::uint16_t>{"SMTP", smtpDrip.Port()},
          {"POP3", popDrip.Port()}}) {
        EXPECT_TRUE(capture.Contains("<Mail>:sessão " + protocol + " com 127.0.0.1:" +
                                     std::to_string(port) + " encerrada: passou do prazo de 2 s"))
            << protocol;
    }
    EXPECT_EQ(server_->Client()->Sender().Sent(), 0u);
    EXPECT_EQ(server_->Client()->Sender().Queued(), 3u);

    smtpDrip.Sound(smtp_->Port());
    popDrip.Sound(pop_->Port());
    for (const char* expected : {"Erro 7: Falha", "Erro 8: Falha", "Erro 9: Falha"}) {
        const std::string m = smtp_->Next();
        EXPECT_EQ(JsonText(m, "rcpt_tos"), "ops@example.com");
        EXPECT_EQ(JsonText(m, "text").rfind(expected, 0), 0u) << m;
    }
    const std::string reply = smtp_->Next();
    EXPECT_EQ(JsonText(reply, "subject"), "Re:Comandos");
    EXPECT_EQ(JsonText(reply, "text"), "DrvLoader::Cliente");
    EXPECT_TRUE(pop_->WaitEmpty());
}

// No password of the mail settings goes back by mail, and a block read so and written back keeps
// the passwords stored.
TEST_F(MailApplicationTest, AMailedReadAnswersThePasswordsMaskedAndAWriteBackKeepsThem) {
    StoreDefaults();
    const std::string login = Record(LoginRecord("admin", kAccountPassword));
    pop_->Add(CommandMail(kAdmin, "ler",
                          login + Record({3, 4, kServerId, MailServer::PARAM_MAIL_CONFIG, 0}) +
                              Record({3, 4, kServerId, MailServer::PARAM_MAIL_CONTAS, 0})));
    StartApplications();
    // Each password that is set comes as its whole field of '*'.
    Words config = Config(pop_->Port(), smtp_->Port());
    config.resize(config.size() - 40);
    PutText(config, std::string(80, '*'), 80);
    const std::string mask(10, '*');
    const Words accounts = Join({Account(0, "oper", mask), Account(1, "admin", mask)});
    auto read = [](std::uint16_t block, const Words& words) {
        Words w = {3, 0x8004, 1, kServerId, block, static_cast<std::uint16_t>(words.size())};
        w.insert(w.end(), words.begin(), words.end());
        return w;
    };
    std::string m = smtp_->Next();
    std::vector<Words> records = Records(MailCodec::DecodeBase64(JsonText(m, "attachment_data")));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], read(MailServer::PARAM_MAIL_CONFIG, config));
    EXPECT_EQ(records[2], read(MailServer::PARAM_MAIL_CONTAS, accounts));

    // Written back as read, but for the trace flag of oper: both passwords stay as stored.
    Words changed = accounts;
    changed[0] = 1;
    Words write = {3, 5, kServerId, MailServer::PARAM_MAIL_CONTAS,
                   static_cast<std::uint16_t>(changed.size())};
    write.insert(write.end(), changed.begin(), changed.end());
    pop_->Add(CommandMail(kAdmin, "gravar", login + Record(write)));
    m = smtp_->Next();
    records = Records(MailCodec::DecodeBase64(JsonText(m, "attachment_data")));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], (Words{3, 0x8005, 1, kServerId, MailServer::PARAM_MAIL_CONTAS, 0}));
    EXPECT_NE(
        ReadFile(dir_.Dir() + "Orvo.ini")
            .find(Hex(Join({Account(1, "oper", "x1"), Account(1, "admin", kAccountPassword)}))),
        std::string::npos);
    pop_->Add(CommandMail(kAdmin, "depois", login));
    EXPECT_EQ(JsonText(smtp_->Next(), "text"), "DrvLoader::Cliente");
}

// However a login record is laid out, its password never reaches the log or a trace.
TEST_F(MailApplicationTest, ALoginRecordOfAnyShapeKeepsItsPasswordOutOfTheLog) {
    StoreDefaults();
    DebugCapture capture;
    StartApplications();
    auto raw = [](const std::string& text) {
        Words w = {6, 3, 77, static_cast<std::uint16_t>((text.size() + 1) / 2)};
        PutText(w, text, (text.size() + 1) / 2 * 2);
        return w;
    };
    const std::vector<std::string> shapes = {
        std::string(kAccountPassword) + ",admin",        // swapped
        kAccountPassword,                                // no comma
        std::string(kAccountPassword) + ",",             // the password as the user
        std::string("admin,") + kAccountPassword + "x",  // one character too many
    };
    for (const auto& text : shapes)
        pop_->Add(CommandMail(kAdmin, "forma", Record(raw(text))));
    EXPECT_EQ(JsonText(smtp_->Next(), "text").rfind("Login não foi aceito", 0), 0u);
    ASSERT_TRUE(pop_->WaitEmpty());
    EXPECT_TRUE(capture.Contains("login de comando por email recusado"));
    for (const auto& line : capture.Lines())
        EXPECT_EQ(line.find(kAccountPassword), std::string::npos) << line;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Dir() + "Log")) {
        if (e.is_regular_file()) {
            EXPECT_EQ(ReadFile(e.path().string()).find(kAccountPassword), std::string::npos)
                << e.path();
        }
    }
}

// Each of the shapes an error trap comes in: the mail names the error by its code and a text, and
// a recipient of that code gets it.
TEST_F(MailApplicationTest, EveryAlarmMailNamesItsError) {
    MailClient::SetAlarmPeriod(0);
    StoreDefaults(Join({Alarm(ObjectId::APP_PROG_SERVER, "prog@example.com"),
                        Alarm(Trap::LINK_ERR_TCP_CONNECT, "link@example.com"),
                        Alarm('*', "ops@example.com")}),
                  kIdlePollMs);
    StartApplications();
    ASSERT_NE(server_->Client(), nullptr);
    auto trap = [](std::uint16_t origin, const Words& w) {
        Mensagens::Send(nullptr, origin, ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_ERROR,
                        w.data(), static_cast<std::uint16_t>(w.size()));
    };
    const std::string refused = ProgServer::kLoginRefusedText;
    Words text;
    PutText(text, refused, (refused.size() + 2) / 2 * 2);
    Words coded = {7};
    PutText(coded, "Falha", 6);
    trap(ObjectId::APP_PROG_SERVER, text);      // a text alone
    trap(10999, {Trap::LINK_ERR_TCP_CONNECT});  // a value alone
    trap(10999, {Trap::LINK_ERR_PASSWORD});     // another
    trap(10999, coded);                         // a code and its text
    std::vector<std::string> got;
    for (int i = 0; i < 6; ++i) {
        const std::string m = smtp_->Next();
        ASSERT_FALSE(m.empty());
        const std::string body = JsonText(m, "text");
        got.push_back(JsonText(m, "rcpt_tos") + " " + body.substr(0, body.find("\r\n")));
    }
    std::sort(got.begin(), got.end());
    const std::vector<std::string> expected = {
        "link@example.com Erro 2002: a conexão TCP com o PABX falhou",
        "ops@example.com Erro 10100: Senha ou Usuario invalido ao conectar programador",
        "ops@example.com Erro 2001: o PABX recusou a senha do link",
        "ops@example.com Erro 2002: a conexão TCP com o PABX falhou",
        "ops@example.com Erro 7: Falha",
        "prog@example.com Erro 10100: Senha ou Usuario invalido ao conectar programador",
    };
    EXPECT_EQ(got, expected);
}

// Without its settings the mail application reaches no server: none runs beside it.
class MailApplicationWithoutServersTest : public MailApplicationTest {
protected:
    MailApplicationWithoutServersTest() : MailApplicationTest(false) {}
};

TEST_F(MailApplicationWithoutServersTest, WithoutConfigurationThereIsNoClient) {
    StartApplications();
    EXPECT_EQ(server_->Client(), nullptr);
    EXPECT_EQ(server_->State(), Trap::STATE_STOPPED);
    auto box = Mensagens::CreateMailbox("asker", 0);
    Mensagens::SetAcceptance(*box, 0, {10999}, {});
    Mensagens::Send(nullptr, 10999, kServerId, MSG_IOCTRL, IoCtrl::IOCTRL_START, nullptr, 0);
    Mensagens::Send(nullptr, 10999, kServerId, MSG_IOCTRL, IoCtrl::IOCTRL_STATE, nullptr, 0);
    Words answers;
    for (int n = 0; n < 2; ++n) {
        const Mensagem* m = nullptr;
        for (int i = 0; i < 1000 && box->Pending() == 0; ++i)
            Task::Sleep(10);
        ASSERT_GE(Mensagens::Receive(*box, m), 1);
        answers.push_back(m->code);
        answers.push_back(m->Payload()[0]);
    }
    EXPECT_EQ(answers, (Words{0x8001, 1, 0x8003, Trap::STATE_STOPPED}));
    EXPECT_EQ(server_->Client(), nullptr);
    Mensagens::DestroyMailbox(box);
}

// A mailed login keeps 9 characters of a password: the console says which accounts that shuts
// out when their block is set.
TEST_F(MailApplicationWithoutServersTest, AnAccountWhosePasswordFillsItsTenBytesIsNamedInTheLog) {
    DebugCapture capture;
    Store(kServerId, MailServer::PARAM_MAIL_CONTAS,
          Join({Account(0, "curta", "123456789"), Account(0, "longa", "0123456789")}));
    StartApplications();
    EXPECT_TRUE(capture.Contains("a senha da conta 'longa' tem 10 caracteres"));
    EXPECT_FALSE(capture.Contains("'curta'"));
    for (const auto& line : capture.Lines())
        EXPECT_EQ(line.find("0123456789"), std::string::npos) << line;
}

}  // namespace
