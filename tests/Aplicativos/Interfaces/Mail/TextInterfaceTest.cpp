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

std::unique_ptr<TextInterface> Connect(const ScriptedServer& server) {
    auto client = std::make_unique<TextInterface>("127.0.0.1", server.Port());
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
    EXPECT_EQ(TextInterface::ByteTimeoutMs(), TextInterface::kByteTimeoutMs);
    // A shorter silence than the product's, so that the test does not wait it out.
    constexpr std::uint32_t kTimeoutMs = 300;
    TextInterface::SetByteTimeoutMs(kTimeoutMs);
    ScriptedServer server(Sends({{"nothing useful"}}));
    auto client = Connect(server);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->WaitFor("OK"));
    const auto waited = std::chrono::steady_clock::now() - start;
    TextInterface::SetByteTimeoutMs(TextInterface::kByteTimeoutMs);
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeoutMs - 50));
    EXPECT_LT(waited, 20s);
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
