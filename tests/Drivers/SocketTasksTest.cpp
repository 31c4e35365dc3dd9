// The socket tasks against a Python peer (tests/peers/sockpeer.py).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Drivers/Io/Eth/TcpClient.h"
#include "Drivers/Io/Eth/TcpServer.h"
#include "Drivers/Io/Eth/UdpClient.h"
#include "Drivers/Io/Eth/UdpServer.h"
#include "PeerProcess.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 10s;

std::vector<std::string> SockPeer() {
    return {ORVO_PYTHON, std::string(ORVO_PEERS_DIR) + "/sockpeer.py"};
}

// What a client's thread saw, for the test's thread.
struct Seen {
    std::mutex mutex;
    std::condition_variable cv;
    std::string bytes;
    std::string datagrams;  // UDP: "<port>" before each datagram's bytes, "|" after them
    int disconnects = 0;
    int overflows = 0;

    template <typename Pred>
    bool WaitUntil(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, kWait, pred);
    }
};

class RecordingClient : public TcpClient {
public:
    RecordingClient(Handle s, Seen& seen) : TcpClient(s), seen_(seen) {}
    RecordingClient(const char* host, std::uint16_t port, Seen& seen)
        : TcpClient(host, port), seen_(seen) {}
    ~RecordingClient() override { Stop(); }

protected:
    void OnByte(std::uint8_t b) override {
        std::lock_guard<std::mutex> guard(seen_.mutex);
        seen_.bytes.push_back(static_cast<char>(b));
        seen_.cv.notify_all();
    }
    void OnDisconnect() override {
        std::lock_guard<std::mutex> guard(seen_.mutex);
        ++seen_.disconnects;
        seen_.cv.notify_all();
    }

private:
    Seen& seen_;
};

class TestServer : public TcpServer {
public:
    explicit TestServer(Seen& seen) : TcpServer("Servidor teste"), seen_(seen) {}
    ~TestServer() override { Stop(); }
    std::atomic<bool> refuse{false};
    std::atomic<int> accepted{0};

protected:
    int OnAccept(Handle s) override {
        if (refuse.load()) return 0;
        auto* c = new RecordingClient(s, seen_);
        c->Start();
        AddClient(c);
        ++accepted;
        return 1;
    }

private:
    Seen& seen_;
};

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(TcpServer, AcceptsClientsAndPassesTheirBytes) {
    Seen seen;
    TestServer server(seen);
    server.Start();
    ASSERT_TRUE(server.Open(0));
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + std::to_string(server.ListenPort()) + "}");
    ASSERT_FALSE(peer.WaitFor("\"connected\"", kWait).empty());
    peer.Command("{\"cmd\":\"tcp_send\",\"data\":\"0102ff\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == std::string("\x01\x02\xff"); }));
    peer.Command("{\"cmd\":\"tcp_close\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.disconnects == 1; }));
    EXPECT_EQ(server.ClientCount(), 1u);
    // The ended client stays until its owner drops it.
    for (int i = 0; i < 100 && server.RemoveEndedClients() == 0; ++i)
        Task::Sleep(20);
    EXPECT_EQ(server.ClientCount(), 0u);
}

TEST(TcpServer, RefusedAcceptClosesThatSocketAndKeepsListening) {
    Seen seen;
    TestServer server(seen);
    server.refuse = true;
    server.Start();
    ASSERT_TRUE(server.Open(0));
    const std::string port = std::to_string(server.ListenPort());
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + port + "}");
    ASSERT_FALSE(peer.WaitFor("\"connected\"", kWait).empty());
    EXPECT_FALSE(peer.WaitFor("\"closed\"", kWait).empty()) << "the refused socket is closed";
    EXPECT_EQ(server.ClientCount(), 0u);
    server.refuse = false;
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + port + "}");
    ASSERT_FALSE(peer.WaitFor("\"connected\"", kWait).empty());
    for (int i = 0; i < 250 && server.accepted.load() == 0; ++i)
        Task::Sleep(20);
    EXPECT_EQ(server.accepted.load(), 1);
}

TEST(TcpServer, ReopenedOnANewPortClosesTheOldOne) {
    Seen seen;
    TestServer server(seen);
    server.Start();
    ASSERT_TRUE(server.Open(0));
    const std::uint16_t oldPort = server.ListenPort();
    // A free port for the new setting.
    Tcp probe;
    ASSERT_TRUE(probe.Create());
    ASSERT_TRUE(probe.Bind(0));
    const std::uint16_t newPort = platform::Socket::LocalPort(probe.GetHandle());
    probe.Close();
    ASSERT_TRUE(server.Open(newPort));
    EXPECT_EQ(server.ListenPort(), newPort);
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + std::to_string(oldPort) + "}");
    EXPECT_FALSE(peer.WaitFor("\"refused\"", kWait).empty()) << "old port still listening";
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + std::to_string(newPort) + "}");
    ASSERT_FALSE(peer.WaitFor("\"connected\"", kWait).empty());
    peer.Command("{\"cmd\":\"tcp_send\",\"data\":\"41\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "A"; }));
}

TEST(TcpServer, ListensAgainAfterAFailedOpenWhileItsThreadWaits) {
    Seen seen;
    TestServer busy(seen);
    ASSERT_TRUE(busy.Open(0));
    TestServer server(seen);
    server.Start();
    ASSERT_TRUE(server.Open(0));
    // Now without a listening socket: its thread waits for the next Open alone.
    EXPECT_FALSE(server.Open(busy.ListenPort(), false));
    Tcp probe;
    ASSERT_TRUE(probe.Create());
    ASSERT_TRUE(probe.Bind(0));
    const std::uint16_t newPort = platform::Socket::LocalPort(probe.GetHandle());
    probe.Close();
    ASSERT_TRUE(server.Open(newPort));
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + std::to_string(newPort) + "}");
    ASSERT_FALSE(peer.WaitFor("\"connected\"", kWait).empty());
    peer.Command("{\"cmd\":\"tcp_send\",\"data\":\"42\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "B"; }))
        << "the new listening socket is served";
    EXPECT_EQ(server.accepted.load(), 1);
}

TEST(TcpServer, BindFailureIsReportedAndLeavesItNotListening) {
    Seen seen;
    TestServer first(seen);
    ASSERT_TRUE(first.Open(0));
    TestServer second(seen);
    EXPECT_FALSE(second.Open(first.ListenPort(), false));
    EXPECT_EQ(second.ListenPort(), 0);
}

TEST(TcpClient, OutgoingClientSendsReceivesAndSeesTheClose) {
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"tcp_listen\"}");
    const std::string line = peer.WaitFor("\"listening\"", kWait);
    const int port = std::stoi(PeerProcess::Field(line, "\"port\": (\\d+)"));
    Seen seen;
    RecordingClient client("127.0.0.1", static_cast<std::uint16_t>(port), seen);
    client.Start();
    ASSERT_FALSE(peer.WaitFor("\"accepted\"", kWait).empty());
    for (int i = 0; i < 250 && !client.IsConnected(); ++i)
        Task::Sleep(20);
    ASSERT_TRUE(client.IsConnected());
    const std::string payload("\x00\x7f\xfe\xff", 4);
    EXPECT_TRUE(client.Send(payload.data(), 4));
    EXPECT_FALSE(peer.WaitFor("\"hex\": \"" + Hex(payload) + "\"", kWait).empty());
    peer.Command("{\"cmd\":\"tcp_send\",\"data\":\"6869\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "hi"; }));
    peer.Command("{\"cmd\":\"tcp_close\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.disconnects == 1; }));
    EXPECT_FALSE(client.Send("x", 1)) << "no send after the connection ended";
}

TEST(TcpClient, FailedConnectCallsOnDisconnectOnceAndEnds) {
    Tcp probe;  // a port with nothing listening
    ASSERT_TRUE(probe.Create());
    ASSERT_TRUE(probe.Bind(0));
    const std::uint16_t port = platform::Socket::LocalPort(probe.GetHandle());
    probe.Close();
    Seen seen;
    RecordingClient client("127.0.0.1", port, seen);
    client.Start();
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.disconnects == 1; }));
    for (int i = 0; i < 250 && !client.HasFinished(); ++i)
        Task::Sleep(20);
    EXPECT_TRUE(client.HasFinished());
    EXPECT_FALSE(client.IsConnected());
}

TEST(TcpClient, UnresolvableHostEndsWithoutOnDisconnect) {
    Seen seen;
    RecordingClient client("no-such-host.invalid", 1, seen);
    EXPECT_TRUE(client.GetHost().IsEmpty());
    client.Start();
    for (int i = 0; i < 250 && !client.HasFinished(); ++i)
        Task::Sleep(20);
    EXPECT_TRUE(client.HasFinished());
    EXPECT_EQ(seen.disconnects, 0);
}

TEST(Tcp, SendOfNothingSendsNothing) {
    Tcp t;
    EXPECT_EQ(t.Send("", 0), 0);
}

// ---- UDP ----

class RecordingUdpClient : public UdpClient {
public:
    RecordingUdpClient(const char* address, UdpServer* server, std::uint32_t idleMs, Seen& seen)
        : UdpClient(address, server, idleMs), seen_(seen) {}
    ~RecordingUdpClient() override { Stop(); }

protected:
    void OnByte(std::uint8_t b) override {
        std::lock_guard<std::mutex> guard(seen_.mutex);
        seen_.bytes.push_back(static_cast<char>(b));
        seen_.datagrams.push_back(static_cast<char>(b));
        seen_.cv.notify_all();
        if (b == '?') Send("!", 1);
    }
    void OnDatagramBegin(std::uint16_t port) override {
        std::lock_guard<std::mutex> guard(seen_.mutex);
        seen_.datagrams += "<" + std::to_string(port) + ">";
    }
    void OnDatagramEnd() override {
        std::lock_guard<std::mutex> guard(seen_.mutex);
        seen_.datagrams += "|";
        seen_.cv.notify_all();
    }
    void OnOverflow() override {
        std::lock_guard<std::mutex> guard(seen_.mutex);
        ++seen_.overflows;
    }

private:
    Seen& seen_;
};

class TestUdpServer : public UdpServer {
public:
    TestUdpServer(Seen& seen, std::uint32_t idleMs)
        : UdpServer("Servidor Udp teste"), seen_(seen), idleMs_(idleMs) {}
    ~TestUdpServer() override { Stop(); }
    std::atomic<int> created{0};

protected:
    UdpClient* CreateClient(const char* address) override {
        auto* c = new RecordingUdpClient(address, this, idleMs_, seen_);
        c->Start();
        AddClient(c);
        ++created;
        return c;
    }

private:
    Seen& seen_;
    std::uint32_t idleMs_;
};

TEST(UdpServer, OneClientPerAddressAnswersTheLastSourcePort) {
    Seen seen;
    TestUdpServer server(seen, UdpClient::kNoIdleTimeout);
    server.Start();
    ASSERT_TRUE(server.Open(0));
    const std::string port = std::to_string(server.LocalPort());
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"udp_open\",\"id\":1}");
    peer.Command("{\"cmd\":\"udp_open\",\"id\":2}");
    peer.Command("{\"cmd\":\"udp_open\",\"id\":3,\"bind\":\"127.0.0.2\"}");
    ASSERT_FALSE(peer.WaitFor("\"id\": 3, \"port\"", kWait).empty());
    peer.Command("{\"cmd\":\"udp_send\",\"id\":1,\"port\":" + port + ",\"data\":\"61\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "a"; }));
    peer.Command("{\"cmd\":\"udp_send\",\"id\":2,\"port\":" + port + ",\"data\":\"3f\"}");
    EXPECT_FALSE(peer.WaitFor("\"udp_data\", \"id\": 2, \"hex\": \"21\"", kWait).empty())
        << "the answer goes to the source port of the last datagram";
    EXPECT_EQ(server.created.load(), 1) << "same address, same client";
    peer.Command("{\"cmd\":\"udp_send\",\"id\":3,\"port\":" + port + ",\"data\":\"3f\"}");
    EXPECT_FALSE(peer.WaitFor("\"udp_data\", \"id\": 3, \"hex\": \"21\"", kWait).empty());
    EXPECT_EQ(server.created.load(), 2) << "another address has its own client";
    EXPECT_NE(server.FindClient("127.0.0.2"), nullptr);
}

TEST(UdpServer, IdleEndedClientIsReplacedSoThePeerIsServedAgain) {
    Seen seen;
    TestUdpServer server(seen, 200);
    server.Start();
    ASSERT_TRUE(server.Open(0));
    const std::string port = std::to_string(server.LocalPort());
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"udp_open\",\"id\":1}");
    ASSERT_FALSE(peer.WaitFor("\"udp\"", kWait).empty());
    peer.Command("{\"cmd\":\"udp_send\",\"id\":1,\"port\":" + port + ",\"data\":\"61\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "a"; }));
    UdpClient* first = server.FindClient("127.0.0.1");
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 250 && !first->HasFinished(); ++i)
        Task::Sleep(20);
    ASSERT_TRUE(first->HasFinished());
    peer.Command("{\"cmd\":\"udp_send\",\"id\":1,\"port\":" + port + ",\"data\":\"62\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "ab"; }));
    EXPECT_EQ(server.created.load(), 2);
    EXPECT_EQ(server.ClientCount(), 1u);
}

TEST(UdpClient, RingOverflowLosesTheUnreadBytes) {
    Seen seen;
    TestUdpServer server(seen, UdpClient::kNoIdleTimeout);
    // Not started: nothing takes the bytes.
    RecordingUdpClient client("127.0.0.1", &server, UdpClient::kNoIdleTimeout, seen);
    std::vector<std::uint8_t> bytes(UdpClient::kRingBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    client.Push(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    EXPECT_EQ(seen.overflows, 1);
    const std::uint8_t one = 0x55;
    client.Push(&one, 1, 7);
    EXPECT_EQ(seen.overflows, 1);
    client.Start();
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes.size() == 1; }));
    Task::Sleep(50);
    std::lock_guard<std::mutex> guard(seen.mutex);
    EXPECT_EQ(seen.bytes, "\x55") << "after 1025 unread bytes only the last one is held";
    EXPECT_EQ(seen.datagrams, "<7>\x55|") << "the lost datagram leaves no bounds behind";
}

TEST(UdpClient, DatagramsReachTheClientWithTheirBoundsAndSourcePorts) {
    Seen seen;
    TestUdpServer server(seen, UdpClient::kNoIdleTimeout);
    RecordingUdpClient client("127.0.0.1", &server, UdpClient::kNoIdleTimeout, seen);
    // Two datagrams wait in the ring and are taken in one go.
    client.Push(reinterpret_cast<const std::uint8_t*>("ab"), 2, 1001);
    client.Push(reinterpret_cast<const std::uint8_t*>("c"), 1, 1002);
    client.Start();
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.datagrams == "<1001>ab|<1002>c|"; }))
        << seen.datagrams;
}

TEST(UdpClient, AnOverflowInsideADatagramKeepsTheBytesAfterIt) {
    Seen seen;
    TestUdpServer server(seen, UdpClient::kNoIdleTimeout);
    RecordingUdpClient client("127.0.0.1", &server, UdpClient::kNoIdleTimeout, seen);
    // One byte waits; the next datagram fills the ring at its 1023rd byte, so that the byte
    // waiting and those 1023 are lost and the last four make a datagram of their own.
    client.Push(reinterpret_cast<const std::uint8_t*>("d"), 1, 1003);
    std::vector<std::uint8_t> big(UdpClient::kRingBytes + 3, 'x');
    big.back() = 'z';
    client.Push(big.data(), static_cast<std::uint32_t>(big.size()), 1004);
    EXPECT_EQ(seen.overflows, 1);
    client.Start();
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.datagrams == "<1004>xxxz|"; })) << seen.datagrams;
}

}  // namespace
