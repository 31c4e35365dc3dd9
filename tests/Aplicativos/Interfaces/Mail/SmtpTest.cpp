// The SMTP sender against Debian's aiosmtpd (tests/peers/mail_peers.py), whose messages are read
// back with Python's email package, and against a scripted server for multi-line replies.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "Aplicativos/Interfaces/Mail/SmtpClient.h"
#include "Aplicativos/Interfaces/Mail/SmtpServer.h"
#include "Drivers/PeerProcess.h"
#include "MailTestSupport.h"
#include "Platform/Socket.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using mailtest::Conn;
using mailtest::JsonText;
using mailtest::JsonValue;
using mailtest::ScriptedServer;

// The tests compare these with the helo and mail_from that the peer reports.
constexpr const char* kSender = "console@orvo.example";
constexpr const char* kHelo = "orvo.example";

class Aiosmtpd {
public:
    // Blocks for up to 30 s until the peer reports ready or error. The port is parsed from that
    // line, and tests check Port() against 0 before using it. Passing a port lets a test start the
    // peer on a port it picked earlier.
    explicit Aiosmtpd(std::uint16_t port = 0)
        : peer_({ORVO_PYTHON, std::string(ORVO_PEERS_DIR) + "/mail_peers.py", "smtp", "--port",
                 std::to_string(port)}) {
        const std::string ready = peer_.WaitFor("\"ev\": \"(ready|error)\"", 30s);
        port_ = static_cast<std::uint16_t>(
            std::atoi(PeerProcess::Field(ready, "\"port\": (\\d+)").c_str()));
    }
    std::uint16_t Port() const { return port_; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string NextMessage(std::chrono::milliseconds timeout = 30s) {
        return peer_.WaitFor("\"ev\": \"message\"", timeout);
    }
    // ASSERT_TRUE inside this void helper returns only from the helper, not from the calling test.
    void Command(const std::string& json) { ASSERT_TRUE(peer_.CommandAndWait(json)); }

private:
    PeerProcess peer_;
    std::uint16_t port_ = 0;
};

using test_support::FreePort;

// A mail that could not be sent is tried again soon.
MailTimings QuickRetry() {
    // Only the retry interval is shortened; every other timing keeps its default.
    MailTimings timings;
    timings.smtpRetryMs = 50;
    return timings;
}

TEST(SmtpSender, DeliversAMailThatPythonReadsBackIntact) {
    Aiosmtpd server;
    ASSERT_NE(server.Port(), 0);
    TempDir dir;
    // Every byte value, followed by a lone dot line and QUIT, which would end DATA early if they
    // were sent raw. The whole content is compared through base64 against the peer's
    // attachment_data.
    std::string attachment;
    for (int i = 0; i < 256; ++i)
        attachment.push_back(static_cast<char>(i));
    attachment += "\r\n.\r\nQUIT\r\n";
    const std::string path = dir.Dir() + "sample.bin";
    std::ofstream(path, std::ios::binary) << attachment;

    // Non-ASCII characters, dot lines, a 200-character line and a trailing space check that the
    // text survives the encoding. The encoded message must still be all ASCII, with lines of at
    // most 78 characters.
    const std::string subject = "Sistema de monitoração remota Maldren. (Notificação de alarme)";
    const std::string body = "Erro 7: link caiu\n.\n..\nsoma = 3\n" + std::string(200, 'w') +
                             "\nfim com espaço \nEsta mensagem é gerada automaticamente.";
    SmtpServer sender(server.Host().c_str(), kHelo, kSender);
    sender.Start();
    ASSERT_TRUE(sender.Enqueue("ops@example.com", subject.c_str(), body.c_str(), path.c_str()));
    const std::string m = server.NextMessage();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(JsonText(m, "error"), "");
    EXPECT_EQ(JsonText(m, "helo"), kHelo);
    EXPECT_EQ(JsonText(m, "mail_from"), kSender);
    EXPECT_EQ(JsonText(m, "rcpt_tos"), "ops@example.com");
    EXPECT_EQ(JsonText(m, "from"), kSender);
    EXPECT_EQ(JsonText(m, "to"), "ops@example.com");
    EXPECT_EQ(JsonText(m, "subject"), subject);
    EXPECT_EQ(JsonValue(m, "date"), "true");
    EXPECT_EQ(JsonText(m, "content_type"), "multipart/mixed");
    EXPECT_EQ(JsonText(m, "defects"), "");
    EXPECT_EQ(JsonText(m, "part_types"), "text/plain,application/octet-stream");
    EXPECT_EQ(JsonText(m, "text_charset"), "iso-8859-1");
    EXPECT_EQ(JsonText(m, "text_encoding"), "quoted-printable");
    // Each LF of the body is expected to arrive as CR LF; for example, "a\nb" is read back as
    // "a\r\nb".
    std::string expectedText;
    for (const char c : body) {
        if (c == '\n') {
            expectedText += "\r\n";
        } else {
            expectedText += c;
        }
    }
    EXPECT_EQ(JsonText(m, "text"), expectedText);
    // The attachment is named Amostra.log, whatever the file on disk is called.
    EXPECT_EQ(JsonText(m, "attachment_name"), "Amostra.log");
    EXPECT_EQ(JsonText(m, "attachment_data"), mailtest::Base64(attachment));
    EXPECT_EQ(JsonValue(m, "bare_lf"), "false");
    EXPECT_EQ(JsonValue(m, "bare_cr"), "false");
    EXPECT_EQ(JsonValue(m, "all_ascii"), "true");
    EXPECT_LE(std::atoi(JsonValue(m, "longest_line").c_str()), 78);
    // Sent() is polled for up to 5 s, since it may change only after the peer has reported the
    // message.
    for (int i = 0; i < 500 && sender.Sent() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sender.Sent(), 1u);
    EXPECT_EQ(sender.Queued(), 0u);
}

TEST(SmtpSender, EmptyMailStillCarriesTheTextAndTheAttachmentParts) {
    Aiosmtpd server;
    ASSERT_NE(server.Port(), 0);
    SmtpServer sender(server.Host().c_str(), kHelo, kSender);
    sender.Start();
    // With an empty subject and body and a missing file, both parts are still present; the
    // attachment part is simply empty.
    ASSERT_TRUE(sender.Enqueue("ops@example.com", "", "", "/nonexistent/file"));
    const std::string m = server.NextMessage();
    EXPECT_EQ(JsonText(m, "defects"), "");
    EXPECT_EQ(JsonText(m, "part_types"), "text/plain,application/octet-stream");
    EXPECT_EQ(JsonText(m, "text"), "");
    EXPECT_EQ(JsonText(m, "attachment_name"), "Amostra.log");
    EXPECT_EQ(JsonText(m, "attachment_data"), "");
}

TEST(SmtpSender, RetriesWhileTheServerIsDownAndKeepsTheOrder) {
    // Nothing listens on this port yet, so the first tries fail; the Aiosmtpd below later takes
    // the same port.
    const std::uint16_t port = FreePort();
    const std::string host = "127.0.0.1:" + std::to_string(port);
    SmtpServer sender(host.c_str(), kHelo, kSender, QuickRetry());
    sender.Start();
    ASSERT_TRUE(sender.Enqueue("first@example.com", "1", "one", ""));
    ASSERT_TRUE(sender.Enqueue("second@example.com", "2", "two", ""));
    // A few failed tries before the server comes up.
    for (int i = 0; i < 1000 && sender.Attempts() < 3; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(sender.Attempts(), 3u);
    // Failed tries keep both mails queued and unsent.
    EXPECT_EQ(sender.Queued(), 2u);
    EXPECT_EQ(sender.Sent(), 0u);

    Aiosmtpd server(port);
    ASSERT_EQ(server.Port(), port);
    // Delivery order follows enqueue order, even after the retries.
    const std::string first = server.NextMessage();
    const std::string second = server.NextMessage();
    EXPECT_EQ(JsonText(first, "rcpt_tos"), "first@example.com");
    EXPECT_EQ(JsonText(second, "rcpt_tos"), "second@example.com");
}

TEST(SmtpSender, RefusedRecipientIsDroppedAndTemporaryRefusalRetried) {
    Aiosmtpd server;
    ASSERT_NE(server.Port(), 0);
    // The peer refuses this recipient for good, and gives one temporary refusal to the next
    // transaction.
    server.Command("{\"cmd\": \"refuse\", \"rcpt\": \"gone@example.com\"}");
    server.Command("{\"cmd\": \"tempfail\", \"count\": 1}");
    SmtpServer sender(server.Host().c_str(), kHelo, kSender, QuickRetry());
    sender.Start();
    // The first try of the first mail meets the temporary refusal, the retry passes.
    ASSERT_TRUE(sender.Enqueue("later@example.com", "a", "a", ""));
    ASSERT_TRUE(sender.Enqueue("gone@example.com", "b", "b", ""));
    ASSERT_TRUE(sender.Enqueue("next@example.com", "c", "c", ""));
    EXPECT_EQ(JsonText(server.NextMessage(), "rcpt_tos"), "later@example.com");
    EXPECT_EQ(JsonText(server.NextMessage(), "rcpt_tos"), "next@example.com");
    for (int i = 0; i < 500 && sender.Queued() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    // The refused mail is dropped from the queue rather than retried: the queue empties with only
    // two mails sent.
    EXPECT_EQ(sender.Queued(), 0u);
    EXPECT_EQ(sender.Sent(), 2u);
}

TEST(SmtpSender, NoHeaderOrCommandCanBeInjected) {
    Aiosmtpd server;
    ASSERT_NE(server.Port(), 0);
    SmtpServer sender(server.Host().c_str(), kHelo, kSender);
    sender.Start();
    // A recipient containing CR LF is refused at Enqueue, both inside the address and after a
    // closing '>'.
    EXPECT_FALSE(sender.Enqueue("ops@example.com\r\nRCPT TO:<evil@example.com>", "x", "x", ""));
    EXPECT_FALSE(sender.Enqueue("ops@example.com>\r\nBcc: evil@example.com", "x", "x", ""));
    ASSERT_TRUE(sender.Enqueue("ops@example.com", "hi\r\nBcc: evil@example.com\r\n\r\nbody",
                               "line\r\n.\r\nMAIL FROM:<evil@example.com>\r\n", ""));
    const std::string m = server.NextMessage();
    EXPECT_EQ(JsonText(m, "rcpt_tos"), "ops@example.com");
    EXPECT_EQ(JsonValue(m, "subject_headers"), "1");
    EXPECT_EQ(JsonText(m, "subject"), "hi  Bcc: evil@example.com    body");
    EXPECT_EQ(JsonText(m, "headers").find("Bcc"), std::string::npos);
    EXPECT_EQ(JsonText(m, "text"), "line\r\n.\r\nMAIL FROM:<evil@example.com>\r\n");
    EXPECT_EQ(JsonText(m, "defects"), "");

    // A sender or HELO name from the settings that would add a line is never used.
    SmtpServer badSender(server.Host().c_str(), kHelo, "a@b.c\r\nRCPT TO:<evil@example.com>");
    SmtpServer badHelo(server.Host().c_str(), "x\r\nMAIL FROM:<evil@example.com>", kSender);
    badSender.Start();
    badHelo.Start();
    ASSERT_TRUE(badSender.Enqueue("ops@example.com", "s", "s", ""));
    ASSERT_TRUE(badHelo.Enqueue("ops@example.com", "h", "h", ""));
    // Both queues empty with nothing sent, so these mails are discarded instead of being retried.
    for (int i = 0; i < 500 && (badSender.Queued() + badHelo.Queued()) != 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(badSender.Sent() + badHelo.Sent(), 0u);
    // Neither reached the server: the next message there is a later one of the good sender.
    ASSERT_TRUE(sender.Enqueue("ops@example.com", "depois", "depois", ""));
    EXPECT_EQ(JsonText(server.NextMessage(), "subject"), "depois");
}

TEST(SmtpSender, QueueIsBounded) {
    // Port 1 with Start never called, so every accepted mail stays in the queue.
    SmtpServer sender("127.0.0.1:1", kHelo, kSender);  // never started: nothing leaves
    std::size_t accepted = 0;
    // Five attempts beyond the limit: exactly kMaxQueuedMails are accepted and the rest are
    // refused.
    for (std::size_t i = 0; i < SmtpServer::kMaxQueuedMails + 5; ++i) {
        accepted += sender.Enqueue("ops@example.com", "s", "b", "") ? 1 : 0;
    }
    EXPECT_EQ(accepted, SmtpServer::kMaxQueuedMails);
    EXPECT_EQ(sender.Queued(), SmtpServer::kMaxQueuedMails);
}

TEST(SmtpClient, ReadsMultiLineRepliesAndTellsRefusalFromRetry) {
    struct Case {
        const char* why;
        std::string afterData;  // the reply to the end of the message
        SmtpClient::Result expected;
    };
    const std::vector<Case> cases = {
        {"accepted", "250-queued\r\n250 ok\r\n", SmtpClient::Result::kSent},
        {"message refused for good", "554 5.6.0 rejected\r\n", SmtpClient::Result::kRefused},
        {"message refused for now", "452 4.3.1 full\r\n", SmtpClient::Result::kRetry},
        {"not a reply", "hello\r\n", SmtpClient::Result::kRetry},
    };
    for (const auto& c : cases) {
        // The lambda captures `c` by reference. Each iteration's server is destroyed at the end of
        // the loop body, which joins its thread.
        ScriptedServer server([&](Conn& conn) {
            // The greeting and every later reply come in multi-line form, so the client must read
            // up to the line whose code is followed by a space.
            conn.Send("220-mail.example\r\n220-more text\r\n220 ready\r\n");
            bool ok = true;
            for (;;) {
                const std::string cmd = conn.ReadLine(ok, 10s);
                if (!ok) return;
                if (cmd == "DATA") {
                    conn.Send("354 go on\r\n");
                    // Consumes the message lines up to the lone dot, then sends the reply under
                    // test.
                    while (ok && conn.ReadLine(ok, 10s) != ".") {
                    }
                    conn.Send(c.afterData);
                } else if (cmd == "QUIT") {
                    conn.Send("221 bye\r\n");
                    return;
                } else {
                    // Echoes the command in a continuation line before the final "250 ok".
                    conn.Send("250-" + cmd + "\r\n250 ok\r\n");
                }
            }
        });
        SmtpClient client("127.0.0.1", server.Port(), kHelo, kSender);
        client.Start();
        Mail mail;
        mail.to = "ops@example.com";
        // A 554 reply maps to kRefused. A 452 reply, or a line with no reply code, maps to kRetry.
        EXPECT_EQ(client.SendMail(mail, "abc"), c.expected) << c.why;
    }
}

}  // namespace
