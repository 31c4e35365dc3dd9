// The text client against a scripted server: keywords, captures, lines, the ring and its
// back-pressure, time-outs and aborts.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "Aplicativos/Interfaces/Mail/TextInterface.h"
#include "MailTestSupport.h"
#include "support/DebugCapture.h"

namespace {

using namespace std::chrono_literals;
using mailtest::Conn;
using mailtest::ScriptedServer;

// A server that sends the pieces in order, with a pause before each piece that asks for one,
// then waits until the client closes.
struct Piece {
    std::string bytes;
    std::chrono::milliseconds pauseBefore{0};
};

std::function<void(Conn&)> Sends(std::vector<Piece> pieces) {
    return [pieces](Conn& conn) {
        for (const auto& p : pieces) {
            std::this_thread::sleep_for(p.pauseBefore);
            if (!conn.Send(p.bytes)) return;
        }
        bool ok = true;
        while (ok)
            conn.ReadLine(ok, 20s);
    };
}

std::unique_ptr<TextInterface> Connect(const ScriptedServer& server,
                                       const MailTimings& timings = {}) {
    auto client = std::make_unique<TextInterface>("127.0.0.1", server.Port(), timings);
    client->Start();
    return client;
}

TEST(TextInterface, FindsKeywordsCaseInsensitivelyAndAfterAPartialMatch) {
    ScriptedServer server(Sends({{"xxOOKyy +ok Has 3 Messages (420 octets)\r\n"}}));
    auto client = Connect(server);
    EXPECT_TRUE(client->WaitFor("OK")) << "OOK: the second O is read again";
    std::string count;
    EXPECT_TRUE(client->WaitFor("MESSAGE", &count, 80, "HAS"));
    EXPECT_EQ(count, " 3 ");
    EXPECT_TRUE(client->WaitFor("octets"));
}

TEST(TextInterface, FindsAKeywordSplitAcrossTwoSegments) {
    ScriptedServer server(Sends({{"+O"}, {"K ready\r\n", 50ms}}));
    auto client = Connect(server);
    std::string before;
    EXPECT_TRUE(client->WaitFor("OK", &before, 10));
    EXPECT_EQ(before, "+");
}

TEST(TextInterface, CaptureThatFillsUpFails) {
    ScriptedServer server(Sends({{"0123456789abcdef OK\r\n"}}));
    auto client = Connect(server);
    std::string capture;
    EXPECT_FALSE(client->WaitFor("OK", &capture, 8));
}

TEST(TextInterface, SilenceEndsAWaitAfterThePerByteTimeOut) {
    EXPECT_EQ(MailTimings{}.byteTimeoutMs, TextInterface::kByteTimeoutMs);
    // A shorter silence than the product's, so that the test does not wait it out.
    constexpr std::uint32_t kTimeoutMs = 300;
    MailTimings timings;
    timings.byteTimeoutMs = kTimeoutMs;
    ScriptedServer server(Sends({{"nothing useful"}}));
    auto client = Connect(server, timings);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->WaitFor("OK"));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeoutMs - 50));
    EXPECT_LT(waited, 20s);
}

// A server that sends a byte every `gap` and never ends its line, until the client goes.
std::function<void(Conn&)> Drips(std::chrono::milliseconds gap) {
    return [gap](Conn& conn) {
        while (conn.Send("x"))
            std::this_thread::sleep_for(gap);
    };
}

TEST(TextInterface, ADrippingServerIsClosedAtTheSessionDeadlineWithItsLine) {
    // Each byte comes well within the per-byte time-out: only the deadline ends the session.
    MailTimings timings;
    timings.byteTimeoutMs = 1000;
    timings.sessionMs = 600;
    ScriptedServer server(Drips(20ms));
    DebugCapture capture;
    auto client = Connect(server, timings);
    ASSERT_TRUE(client->WaitConnected());
    std::string line;
    EXPECT_EQ(client->ReadLine(line, 100000), TextInterface::LineResult::kNoData);
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_TRUE(client->IsExpired());
    EXPECT_GT(line.size(), 0u) << "bytes did come";
    const std::string expected =
        "<Mail>:sessão TCP com 127.0.0.1:" + std::to_string(server.Port()) +
        " encerrada: passou do prazo de 1 s";
    EXPECT_TRUE(capture.Contains(expected));
    // Past the deadline nothing more is read or sent, and it is said once.
    EXPECT_EQ(client->GetByte(2000), -1);
    EXPECT_FALSE(client->Send("QUIT\r\n"));
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 1500ms) << "no wait past the deadline";
    // One last word gets one more per-byte time-out, and the session then ends for good.
    client->AllowLastWord();
    EXPECT_FALSE(client->IsExpired());
    EXPECT_TRUE(client->Send("QUIT\r\n"));
    EXPECT_EQ(client->ReadLine(line, 100000), TextInterface::LineResult::kNoData);
    EXPECT_TRUE(client->IsExpired());
    std::size_t said = 0;
    for (const auto& l : capture.Lines())
        said += l.find("encerrada: passou do prazo") != std::string::npos ? 1 : 0;
    EXPECT_EQ(said, 1u);
}

TEST(TextInterface, WhatASessionCarriesLengthensItsDeadline) {
    // 300 ms, and 1 s more for every 1,000 bytes: the 4,000 bytes that come first give the
    // session more than 4 s, and its last line comes after 1 s.
    MailTimings timings;
    timings.sessionMs = 300;
    timings.bytesPerSecond = 1000;
    ScriptedServer server(Sends({{std::string(3998, 'c') + "\r\n"}, {"+OK fim\r\n", 1s}}));
    auto client = Connect(server, timings);
    std::string line;
    ASSERT_EQ(client->ReadLine(line, 5000), TextInterface::LineResult::kLine);
    ASSERT_EQ(client->ReadLine(line, 5000), TextInterface::LineResult::kLine);
    EXPECT_EQ(line, "+OK fim");
    EXPECT_FALSE(client->IsExpired());
}

TEST(TextInterface, AServerThatReadsNothingHoldsASendNoLongerThanTheDeadline) {
    MailTimings timings;
    timings.sessionMs = 500;
    timings.bytesPerSecond = 0;  // what is sent adds nothing: the deadline stays at 500 ms
    std::promise<void> done;
    auto finished = done.get_future();
    ScriptedServer server([&](Conn&) { finished.wait_for(20s); });
    auto client = Connect(server, timings);
    ASSERT_TRUE(client->WaitConnected());
    // Far more than the two sockets' buffers take.
    const std::string big(64u << 20, 'm');
    EXPECT_FALSE(client->SendQuiet(big));
    EXPECT_TRUE(client->IsExpired());
    done.set_value();
}

TEST(TextInterface, ReadsLinesAndBoundsThem) {
    ScriptedServer server(Sends({{"first\r\nsecond\n" + std::string(300, 'x') + "\r\nz\r\n"}}));
    auto client = Connect(server);
    std::string line;
    ASSERT_EQ(client->ReadLine(line, 100), TextInterface::LineResult::kLine);
    EXPECT_EQ(line, "first");
    ASSERT_EQ(client->ReadLine(line, 100), TextInterface::LineResult::kLine);
    EXPECT_EQ(line, "second");
    EXPECT_EQ(client->ReadLine(line, 100), TextInterface::LineResult::kTooLong);
}

TEST(TextInterface, EndOfConnectionEndsAReadAtOnce) {
    ScriptedServer server([](Conn& conn) { conn.Send("bye\r\n"); });
    auto client = Connect(server);
    std::string line;
    ASSERT_EQ(client->ReadLine(line, 100), TextInterface::LineResult::kLine);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client->ReadLine(line, 100, 20000), TextInterface::LineResult::kNoData);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(TextInterface, AConnectionThatFailsEndsAReadAtOnce) {
    std::uint16_t port = 0;
    {
        ScriptedServer closed([](Conn&) {});
        port = closed.Port();
    }
    TextInterface client("127.0.0.1", port);
    client.Start();
    EXPECT_FALSE(client.WaitConnected());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.GetByte(20000), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(TextInterface, ManyMoreBytesThanTheRingArriveWholeAndInOrder) {
    std::string big;
    for (int i = 0; i < 100000; ++i)
        big.push_back(static_cast<char>('a' + i % 26));
    ScriptedServer server(Sends({{big}}));
    auto client = Connect(server);
    std::string got;
    for (std::size_t i = 0; i < big.size(); ++i) {
        const int c = client->GetByte(5000);
        if (c < 0) break;
        got.push_back(static_cast<char>(c));
        if (i % 5000 == 0) std::this_thread::sleep_for(1ms);  // let the ring fill up
    }
    EXPECT_EQ(got, big);
}

TEST(TextInterface, UngetGivesBackOnlyWhatIsKept) {
    ScriptedServer server(Sends({{std::string(200, 'u')}}));
    auto client = Connect(server);
    for (int i = 0; i < 100; ++i)
        ASSERT_GE(client->GetByte(5000), 0);
    EXPECT_FALSE(client->UngetByte(TextInterface::kKeepBehind + 1));
    EXPECT_TRUE(client->UngetByte(TextInterface::kKeepBehind));
    EXPECT_EQ(client->GetByte(5000), 'u');
}

TEST(TextInterface, AbortEndsAWaitAndDestructionFreesAFullRing) {
    ScriptedServer server(Sends({{std::string(5000, 'f')}}));
    auto client = Connect(server);
    ASSERT_GE(client->GetByte(5000), 0);  // the ring now fills up and the reader waits
    auto waiting = std::async(std::launch::async, [&] {
        for (;;) {
            if (client->GetByte(30000) < 0) return;
        }
    });
    client->Abort();
    EXPECT_EQ(waiting.wait_for(10s), std::future_status::ready);
    waiting.get();
    const auto start = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(TextInterface, MaskedAndQuietSendsKeepTheirTextOutOfTheLog) {
    std::promise<std::string> received;
    ScriptedServer server([&](Conn& conn) {
        std::string all;
        for (int i = 0; i < 3; ++i)
            all += conn.ReadLine() + "|";
        received.set_value(all);
    });
    DebugCapture capture;
    auto client = Connect(server);
    // Sends need the connection: wait for it to be made.
    for (int i = 0; i < 500 && !client->IsConnected(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(client->Send("USER %s\r\n", "orvo"));
    ASSERT_TRUE(client->SendMasked("PASS s3cr3t\r\n", "PASS ********"));
    ASSERT_TRUE(client->SendQuiet("body s3cr3t\r\n"));
    auto got = received.get_future();
    ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(got.get(), "USER orvo|PASS s3cr3t|body s3cr3t|");
    EXPECT_TRUE(capture.Contains("<Mail>:Send:USER orvo"));
    EXPECT_TRUE(capture.Contains("<Mail>:Send:PASS ********"));
    for (const auto& line : capture.Lines())
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos);
}

}  // namespace
