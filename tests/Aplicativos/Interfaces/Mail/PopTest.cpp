// The POP3 reader against Debian's dovecot (tests/peers/mail_peers.py), and against scripted
// servers for what no real server does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Aplicativos/Interfaces/Mail/PopClient.h"
#include "Aplicativos/Interfaces/Mail/PopServer.h"
#include "Drivers/PeerProcess.h"
#include "MailTestSupport.h"
#include "Util/LogLimiter.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using mailtest::Conn;
using mailtest::RecordingReceiver;
using mailtest::ScriptedServer;

constexpr const char* kUser = "orvo";
constexpr const char* kPassword = "Pop-s3nha";

std::string Plain(const std::string& subject, const std::string& body) {
    return "Return-Path: <ops@example.com>\r\nFrom: ops@example.com\r\nSubject: " + subject +
           "\r\n\r\n" + body + "\r\n";
}

// A mailbox in a dovecot of the test's own, which works in a temporary directory of its own.
class Dovecot {
public:
    Dovecot()
        : peer_({ORVO_PYTHON, std::string(ORVO_PEERS_DIR) + "/mail_peers.py", "pop3", "--user",
                 kUser, "--password", kPassword, "--dir", dir_.Path()}) {
        const std::string ready = peer_.WaitFor("\"ev\": \"(ready|error)\"", 30s);
        port_ = static_cast<std::uint16_t>(
            std::atoi(PeerProcess::Field(ready, "\"port\": (\\d+)").c_str()));
    }
    std::uint16_t Port() const { return port_; }
    void Add(const std::string& message) {
        ASSERT_TRUE(peer_.CommandAndWait("{\"cmd\": \"add\", \"data\": \"" +
                                         mailtest::Base64(message) + "\"}"));
    }
    int Count() {
        peer_.Command("{\"cmd\": \"count\"}");
        const std::string line = peer_.WaitFor("\"ev\": \"count\"", 10s);
        return std::atoi(PeerProcess::Field(line, "\"n\": (\\d+)").c_str());
    }
    std::string Log() {
        peer_.Command("{\"cmd\": \"log\"}");
        return mailtest::JsonText(peer_.WaitFor("\"ev\": \"log\"", 10s), "text");
    }

private:
    TempDir dir_;  // made before the peer, removed after it
    PeerProcess peer_;
    std::uint16_t port_ = 0;
};

TEST(PopReader, FetchesOldestFirstHandsEachOverAndEmptiesTheMailbox) {
    Dovecot mailbox;
    ASSERT_NE(mailbox.Port(), 0);
    mailbox.Add(Plain("um", "first"));
    mailbox.Add(
        "Return-Path: <ops@example.com>\r\n"
        "Subject: dois\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"xyz\"\r\n"
        "\r\n"
        "--xyz\r\n"
        "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "comando=3Dsim\r\n"
        ".linha com ponto\r\n"
        "--xyz\r\n"
        "Content-Type: application/octet-stream; name=\"cmd.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"../cmd.bin\"\r\n"
        "\r\n" +
        mailtest::Base64(std::string("U\0\x0A\0\3\0\3\0\x35\x27", 10)) +
        "\r\n"
        "--xyz--\r\n");
    mailbox.Add(Plain("tres", ".dot first\r\nlast"));

    TempDir dir;
    RecordingReceiver receiver(dir.Dir());
    DebugCapture capture;
    const std::string host = "127.0.0.1:" + std::to_string(mailbox.Port());
    // Polled often: the test waits for each poll's mails (the product's shortest period is
    // lowered for it).
    PopServer::SetMinPollMs(100);
    PopServer poller(receiver, host.c_str(), 100, kUser, kPassword, dir.Dir());
    PopServer::SetMinPollMs(PopServer::kMinPollMs);
    poller.Start();
    ASSERT_TRUE(receiver.WaitForCount(3));
    const auto mails = receiver.Mails();
    EXPECT_EQ(mails[0].subject, "um");
    EXPECT_EQ(mails[1].subject, "dois");
    EXPECT_EQ(mails[1].to, "ops@example.com");
    EXPECT_EQ(mails[1].body, "comando=sim\r\n.linha com ponto");
    EXPECT_EQ(mails[1].attachment, "cmd.bin");
    EXPECT_EQ(receiver.Contents()[1], std::string("U\0\x0A\0\3\0\3\0\x35\x27", 10));
    EXPECT_EQ(mails[2].subject, "tres");
    EXPECT_EQ(mails[2].body, ".dot first\r\nlast") << "dot-stuffing undone";
    // The attachment's file lived while its mail was handled, and no longer.
    EXPECT_FALSE(std::filesystem::exists(dir.Dir() + "cmd.bin"));

    // Deleted for good once the session has ended; the next poll fetches a new message.
    for (int i = 0; i < 1000 && mailbox.Count() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(mailbox.Count(), 0);
    mailbox.Add(Plain("quatro", "later"));
    ASSERT_TRUE(receiver.WaitForCount(4));
    EXPECT_EQ(receiver.Mails()[3].subject, "quatro");
    poller.Stop();
    EXPECT_GE(poller.Sessions(), 2u);
    for (const auto& line : capture.Lines()) {
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    }
    EXPECT_TRUE(capture.Contains("<Mail>:Send:PASS ********"));
}

TEST(PopReader, WrongPasswordIsReportedAndTouchesNothing) {
    Dovecot mailbox;
    ASSERT_NE(mailbox.Port(), 0);
    mailbox.Add(Plain("um", "first"));
    TempDir dir;
    RecordingReceiver receiver;
    DebugCapture capture;
    {
        PopClient client(receiver, "127.0.0.1", mailbox.Port(), kUser, "wrong-s3nha", dir.Dir());
        client.Start();
        EXPECT_FALSE(client.RunDialogue());
    }
    EXPECT_TRUE(capture.Contains("Email server: Senha incorreta"));
    EXPECT_FALSE(capture.Contains("RETR"));
    EXPECT_EQ(mailbox.Count(), 1);
    EXPECT_TRUE(receiver.Mails().empty());
    for (const auto& line : capture.Lines()) {
        EXPECT_EQ(line.find("wrong-s3nha"), std::string::npos) << line;
    }
}

TEST(PopReader, BrokenAndOversizedMessagesAreSkippedButDeleted) {
    EXPECT_EQ(PopClient::MaxMessageBytes(), PopClient::kMaxMessageBytes);
    // A lower bound than the product's: the oversized message need not be megabytes long.
    constexpr std::uint32_t kMaxBytes = 64 * 1024;
    PopClient::SetMaxMessageBytes(kMaxBytes);
    Dovecot mailbox;
    ASSERT_NE(mailbox.Port(), 0);
    mailbox.Add(Plain("bom", "ok"));
    mailbox.Add(
        "Subject: quebrada\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed\r\n\r\n"
        "--x\r\n\r\nno boundary\r\n");
    std::string huge = Plain("enorme", "");
    const std::string line(998, 'h');
    while (huge.size() <= kMaxBytes)
        huge += line + "\r\n";
    mailbox.Add(huge);
    TempDir dir;
    RecordingReceiver receiver;
    DebugCapture capture;
    {
        PopClient client(receiver, "127.0.0.1", mailbox.Port(), kUser, kPassword, dir.Dir());
        client.Start();
        EXPECT_TRUE(client.RunDialogue());
    }
    PopClient::SetMaxMessageBytes(PopClient::kMaxMessageBytes);
    const auto mails = receiver.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].subject, "bom");
    EXPECT_TRUE(capture.Contains("mensagem 3 maior que 65536 bytes descartada"));
    EXPECT_EQ(mailbox.Count(), 0);
}

// A scripted POP3 server: greeting, USER and PASS as given, then STAT and the rest answered
// by `rest` for every later command line.
std::function<void(Conn&)> Pop3Script(std::string userAnswer, std::string stat,
                                      std::function<std::string(const std::string&)> rest) {
    return [=](Conn& conn) {
        conn.Send("+OK ready\r\n");
        bool ok = true;
        for (;;) {
            const std::string cmd = conn.ReadLine(ok, 10s);
            if (!ok) return;
            std::string answer;
            if (cmd.rfind("USER", 0) == 0) {
                answer = userAnswer;
            } else if (cmd.rfind("PASS", 0) == 0) {
                answer = "+OK logged in\r\n";
            } else if (cmd == "STAT") {
                answer = stat;
            } else if (cmd == "QUIT") {
                conn.Send("+OK bye\r\n");
                return;
            } else {
                answer = rest(cmd);
            }
            if (!conn.Send(answer)) return;
        }
    };
}

TEST(PopReader, ServerThatRefusesTheUserIsReported) {
    ScriptedServer server(Pop3Script("-ERR who?\r\n", "", [](const std::string&) { return ""; }));
    RecordingReceiver receiver;
    TempDir dir;
    DebugCapture capture;
    PopClient client(receiver, "127.0.0.1", server.Port(), kUser, kPassword, dir.Dir());
    client.Start();
    EXPECT_FALSE(client.RunDialogue());
    EXPECT_TRUE(capture.Contains("Email server: Servidor Pop não responde"));
}

TEST(PopReader, HostileServersCannotOverrunTheSession) {
    struct Case {
        const char* why;
        std::string stat;
        std::function<std::string(const std::string&)> rest;
        std::size_t maxRetr;  // RETR commands at most
        bool quitSent;
    };
    const std::string endless(PopClient::kMaxLineChars * 2, 'e');
    const std::vector<Case> cases = {
        {"a count beyond any mailbox", "+OK 4000000000 1\r\n",
         [](const std::string&) { return std::string("-ERR\r\n"); }, 0, false},
        {"a count without a number", "+OK many\r\n",
         [](const std::string&) { return std::string("-ERR\r\n"); }, 0, false},
        {"more messages than one session takes", "+OK 1000 1\r\n",
         [](const std::string& cmd) {
             return std::string(cmd.rfind("RETR", 0) == 0 ? "-ERR gone\r\n" : "+OK\r\n");
         },
         static_cast<std::size_t>(PopClient::kMaxMessagesPerSession), true},
        // Each message is read to its end and deleted, and the session goes on.
        {"a line without end", "+OK 2 10\r\n",
         [endless](const std::string& cmd) {
             return cmd.rfind("RETR", 0) == 0 ? "+OK\r\n" + endless + "\r\n.\r\n"
                                              : std::string("+OK\r\n");
         },
         2, true},
        {"a status line without end", "+OK 2 10\r\n",
         [endless](const std::string&) { return endless; }, 1, true},
    };
    for (const auto& c : cases) {
        ScriptedServer server(Pop3Script("+OK\r\n", c.stat, c.rest));
        RecordingReceiver receiver;
        TempDir dir;
        // What the client sent, as its log shows it (the server may miss the last command when
        // the client closes on data it has not read).
        std::vector<std::string> sent;
        {
            DebugCapture capture;
            {
                PopClient client(receiver, "127.0.0.1", server.Port(), kUser, kPassword, dir.Dir());
                client.Start();
                client.RunDialogue();
            }
            for (const auto& line : capture.Lines()) {
                const std::size_t at = line.find("<Mail>:Send:");
                if (at != std::string::npos) sent.push_back(line.substr(at + 12));
            }
        }
        std::size_t retr = 0;
        bool quit = false;
        for (const auto& cmd : sent) {
            retr += cmd.rfind("RETR", 0) == 0 ? 1 : 0;
            quit = quit || cmd.rfind("QUIT", 0) == 0;
        }
        EXPECT_LE(retr, c.maxRetr) << c.why;
        EXPECT_EQ(quit, c.quitSent) << c.why;
        if (c.maxRetr == static_cast<std::size_t>(PopClient::kMaxMessagesPerSession)) {
            EXPECT_EQ(retr, c.maxRetr) << c.why;
            ASSERT_GT(sent.size(), 3u);
            EXPECT_EQ(sent[3].rfind("RETR 1", 0), 0u) << "oldest first";
        }
        EXPECT_TRUE(receiver.Mails().empty()) << c.why;
    }
}

// A message that cannot be used is read to its end, named once in the log and deleted; the
// messages before and after it are handed over in the same session.
TEST(PopReader, AnUnusableMessageIsDeletedAndNeverHoldsUpTheOthers) {
    struct Case {
        const char* why;
        std::string bad;
        std::string line;  // the log line that names it
    };
    const std::string base64Line = mailtest::Base64(std::string(15000, 'x'));  // 20,000 characters
    // Each bad mail has a subject of its own: the log names each once, and counts a mail named
    // again.
    auto bad = [](const char* subject, const std::string& rest) {
        return "Return-Path: <anyone@example.net>\r\nSubject: " + std::string(subject) + "\r\n" +
               rest;
    };
    auto named = [](const char* what, const char* subject) {
        return "mensagem 2 " + std::string(what) +
               " descartada (de anyone@example.net, assunto \"" + subject + "\")";
    };
    constexpr const char* kLong = "com linha de mais de 8192 caracteres";
    const std::vector<Case> cases = {
        {"a header line of 9,000 characters",
         bad("h9000", "X-Long: " + std::string(9000, 'h') + "\r\n\r\ncorpo\r\n"),
         named(kLong, "h9000")},
        {"a header line of 1 MB",
         bad("h1mb", "X-Long: " + std::string(1 << 20, 'h') + "\r\n\r\ncorpo\r\n"),
         named(kLong, "h1mb")},
        {"a base64 line of 20 kB",
         bad("b20k",
             "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
             "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" +
                 base64Line + "\r\n--b--\r\n"),
         named(kLong, "b20k")},
        {"a broken MIME structure",
         bad("mime",
             "MIME-Version: 1.0\r\nContent-Type: multipart/mixed\r\n\r\n--x\r\n\r\n"
             "no boundary\r\n"),
         named("com estrutura MIME inválida", "mime")},
    };
    for (const auto& c : cases) {
        // The log's limiter starts afresh: the lines of the tests before (a hundred refused
        // messages) have used up the minute's budget of its cause.
        LogLimiter::SetSharedClock(nullptr);
        Dovecot mailbox;
        ASSERT_NE(mailbox.Port(), 0);
        mailbox.Add(Plain("older", "1"));
        mailbox.Add(c.bad);
        mailbox.Add(Plain("newer", "3"));
        TempDir dir;
        RecordingReceiver receiver(dir.Dir());
        DebugCapture capture;
        {
            PopClient client(receiver, "127.0.0.1", mailbox.Port(), kUser, kPassword, dir.Dir());
            client.Start();
            EXPECT_TRUE(client.RunDialogue()) << c.why;
        }
        const auto mails = receiver.Mails();
        ASSERT_EQ(mails.size(), 2u) << c.why;
        EXPECT_EQ(mails[0].subject, "older") << c.why;
        EXPECT_EQ(mails[1].subject, "newer") << c.why;
        EXPECT_EQ(mailbox.Count(), 0) << c.why;
        std::size_t lines = 0;
        for (const auto& line : capture.Lines())
            lines += line.find(c.line) != std::string::npos ? 1 : 0;
        EXPECT_EQ(lines, 1u) << c.why;
        EXPECT_TRUE(std::filesystem::is_empty(dir.Dir())) << c.why;
    }
}

// Whatever becomes of a mail, none of its attachments' files stays in the mail directory: an
// earlier attachment's goes when a later one is saved, all of them go when the walk fails after
// a save, and the last one's when the mail has been handled.
TEST(PopReader, NoAttachmentFileOutlivesItsMail) {
    auto part = [](const std::string& name, const std::string& content) {
        return "--b\r\nContent-Type: application/octet-stream; name=\"" + name +
               "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + mailtest::Base64(content) +
               "\r\n";
    };
    const std::string head =
        "Return-Path: <ops@example.com>\r\nSubject: %s\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    auto mail = [&](const std::string& subject, const std::string& parts) {
        std::string h = head;
        h.replace(h.find("%s"), 2, subject);
        return h + parts + "--b--\r\n";
    };
    Dovecot mailbox;
    ASSERT_NE(mailbox.Port(), 0);
    mailbox.Add(mail("duas", part("first.bin", "admin,Ab12cd34") + part("second.bin", "cmd")));
    // A 7bit attachment fails the walk after the first was saved.
    mailbox.Add(mail("quebrada", part("saved.bin", "x") +
                                     "--b\r\nContent-Type: application/octet-stream; "
                                     "name=\"bad.bin\"\r\nContent-Transfer-Encoding: 7bit\r\n"
                                     "\r\nabc\r\n"));
    std::string many;
    for (int i = 0; i < 50; ++i)
        many += part("f" + std::to_string(i) + ".bin", "y");
    mailbox.Add(mail("muitas", many));
    TempDir dir;
    RecordingReceiver receiver(dir.Dir());
    {
        PopClient client(receiver, "127.0.0.1", mailbox.Port(), kUser, kPassword, dir.Dir());
        client.Start();
        EXPECT_TRUE(client.RunDialogue());
    }
    const auto mails = receiver.Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].subject, "duas");
    EXPECT_EQ(mails[0].attachment, "second.bin");
    EXPECT_EQ(receiver.Contents()[0], "cmd");
    EXPECT_EQ(receiver.Files()[0], std::vector<std::string>{"second.bin"})
        << "only the attachment that counts is on disk while its mail is handled";
    EXPECT_EQ(mails[1].subject, "muitas");
    EXPECT_EQ(receiver.Files()[1], std::vector<std::string>{"f49.bin"});
    EXPECT_TRUE(std::filesystem::is_empty(dir.Dir()));
    EXPECT_EQ(mailbox.Count(), 0);
}

TEST(PopReader, StopAbortsASilentSessionAtOnce) {
    ScriptedServer server([](Conn& conn) {
        bool ok = true;
        conn.ReadLine(ok, 20s);  // never greets
    });
    RecordingReceiver receiver;
    TempDir dir;
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    PopServer poller(receiver, host.c_str(), 60000, kUser, kPassword, dir.Dir());
    poller.Start();
    ASSERT_TRUE(server.WaitForAccepted(1));  // the session now waits for the greeting
    const auto start = std::chrono::steady_clock::now();
    poller.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
