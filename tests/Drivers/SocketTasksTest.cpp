// The socket tasks against a Python peer (tests/peers/sockpeer.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Drivers/Io/Eth/ListenRetry.h"
#include "Drivers/Io/Eth/TcpClient.h"
#include "Drivers/Io/Eth/TcpServer.h"
#include "Drivers/Io/Eth/UdpClient.h"
#include "Drivers/Io/Eth/UdpServer.h"
#include "PeerProcess.h"
#include "Platform/Socket.h"
#include "RTOS/Clock.h"
#include "Util/LogLimiter.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"

namespace {

using namespace std::chrono_literals;
// Upper bound on every wait for the peer or for a client's thread. A missing event fails the test
// instead of hanging it.
constexpr auto kWait = 10s;

// A taken port is tried again this often while this lives, instead of every 2 s.
class ShortListenRetry {
public:
    // The retry period is global to ListenRetry. The destructor puts kRetryMs back so the short
    // period cannot reach later tests, and copying is deleted so the restore runs only once.
    ShortListenRetry() { ListenRetry::SetRetryMs(50); }
    ~ShortListenRetry() { ListenRetry::SetRetryMs(ListenRetry::kRetryMs); }
    ShortListenRetry(const ShortListenRetry&) = delete;
    ShortListenRetry& operator=(const ShortListenRetry&) = delete;
};

// The command line for PeerProcess: the interpreter and the peer script, both taken from build
// macros.
std::vector<std::string> SockPeer() {
    return {ORVO_PYTHON, std::string(ORVO_PEERS_DIR) + "/sockpeer.py"};
}

// What a client's thread saw, for the test's thread.
struct Seen {
    // Client threads write the fields below under this mutex and then notify cv. WaitUntil checks
    // its predicate with the mutex held.
    std::mutex mutex;
    std::condition_variable cv;
    std::string bytes;
    std::string datagrams;  // UDP: "<port>" before each datagram's bytes, "|" after them
    // Number of OnDisconnect calls seen, from any client that shares this Seen.
    int disconnects = 0;

    template <typename Pred>
    bool WaitUntil(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, kWait, pred);
    }
};

// A TcpClient that records every byte and disconnect into a Seen. One constructor wraps a socket
// handle the server accepted, the other connects out to a host and port.
class RecordingClient : public TcpClient {
public:
    RecordingClient(Handle s, Seen& seen) : TcpClient(s), seen_(seen) {}
    RecordingClient(const char* host, std::uint16_t port, Seen& seen)
        : TcpClient(host, port), seen_(seen) {}
    // Stop runs here while the overrides below still exist, because the client's thread calls
    // them.
    ~RecordingClient() override { Stop(); }

protected:
    // Bytes arrive one call at a time. Each is appended and waiters are woken, so a predicate like
    // bytes == "hi" is checked after every byte.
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
    // A reference: the Seen must outlive the client. Each test declares its Seen before the server
    // or client, so it is destroyed after them.
    Seen& seen_;
};

class TestServer : public TcpServer {
public:
    // The name given here starts the server's log lines and its ListenRetry entry, as the
    // taken-port test shows.
    explicit TestServer(Seen& seen) : TcpServer("Servidor teste"), seen_(seen) {}
    ~TestServer() override { Stop(); }
    // Set on the test thread and read on the server's thread, hence atomic. Returning 0 from
    // OnAccept refuses the socket, and the refuse test expects the server then to close it and
    // keep listening.
    std::atomic<bool> refuse{false};
    std::atomic<int> accepted{0};

protected:
    int OnAccept(Handle s) override {
        if (refuse.load()) return 0;
        // Counted before the client starts: its reader may deliver the peer's bytes at once.
        ++accepted;
        // The accepted handle goes to a new client that is started at once and then registered
        // with AddClient. ClientCount and RemoveEndedClients count it from that point.
        auto* c = new RecordingClient(s, seen_);
        c->Start();
        AddClient(c);
        return 1;
    }

private:
    Seen& seen_;
};

// Lowercase hex, two digits per byte, high nibble first. For example "\x00\x7f" gives "007f", the
// form the peer uses in its "hex" reports.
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
    // Port 0 lets the system choose a free port, and ListenPort reads it back for the peer's
    // command.
    ASSERT_TRUE(server.Open(0));
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + std::to_string(server.ListenPort()) + "}");
    // WaitFor returns the peer's matching output line, or an empty string when none comes within
    // kWait.
    ASSERT_FALSE(peer.WaitFor("\"connected\"", kWait).empty());
    // "data" is hex: "0102ff" sends the three bytes expected below.
    peer.Command("{\"cmd\":\"tcp_send\",\"data\":\"0102ff\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == std::string("\x01\x02\xff"); }));
    peer.Command("{\"cmd\":\"tcp_close\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.disconnects == 1; }));
    // The server's thread registers a client just after starting it, so the client's bytes and
    // its end can be seen first.
    const auto end = std::chrono::steady_clock::now() + kWait;
    // Polls every 5 ms, up to kWait, until the server has registered the client.
    while (server.ClientCount() == 0 && std::chrono::steady_clock::now() < end)
        Task::Sleep(5);
    EXPECT_EQ(server.ClientCount(), 1u);
    // The ended client stays until its owner drops it.
    for (int i = 0; i < 100 && server.RemoveEndedClients() == 0; ++i)
        Task::Sleep(20);
    // Ends when RemoveEndedClients first drops a client, or after 100 tries of 20 ms (2 s) at
    // most.
    EXPECT_EQ(server.ClientCount(), 0u);
}

TEST(TcpServer, RefusedAcceptClosesThatSocketAndKeepsListening) {
    Seen seen;
    TestServer server(seen);
    // Set before Start so the very first accept is refused.
    server.refuse = true;
    server.Start();
    ASSERT_TRUE(server.Open(0));
    const std::string port = std::to_string(server.ListenPort());
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + port + "}");
    ASSERT_FALSE(peer.WaitFor("\"connected\"", kWait).empty());
    EXPECT_FALSE(peer.WaitFor("\"closed\"", kWait).empty()) << "the refused socket is closed";
    // The refused socket never reached AddClient.
    EXPECT_EQ(server.ClientCount(), 0u);
    server.refuse = false;
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + port + "}");
    ASSERT_FALSE(peer.WaitFor("\"connected\"", kWait).empty());
    // Up to 250 × 20 ms = 5 s for the server's thread to accept the second connection.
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
    // Open on a server that is already listening moves it to the new port.
    ASSERT_TRUE(server.Open(newPort));
    EXPECT_EQ(server.ListenPort(), newPort);
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + std::to_string(oldPort) + "}");
    // The peer reports "refused" when nothing listens on the old port any more.
    EXPECT_FALSE(peer.WaitFor("\"refused\"", kWait).empty()) << "old port still listening";
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + std::to_string(newPort) + "}");
    ASSERT_FALSE(peer.WaitFor("\"connected\"", kWait).empty());
    peer.Command("{\"cmd\":\"tcp_send\",\"data\":\"41\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "A"; }));
}

TEST(TcpServer, ListensAgainAfterAFailedOpenWhileItsThreadWaits) {
    Seen seen;
    TestServer busy(seen);
    // busy only holds a port: its thread is never started.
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
    // The one accept shows the connection came through the new listening socket.
    EXPECT_EQ(server.accepted.load(), 1);
}

TEST(TcpServer, BindFailureIsReportedAndLeavesItNotListening) {
    Seen seen;
    TestServer first(seen);
    ASSERT_TRUE(first.Open(0));
    TestServer second(seen);
    EXPECT_FALSE(second.Open(first.ListenPort(), false));
    // After the failed bind, ListenPort reports 0.
    EXPECT_EQ(second.ListenPort(), 0);
}

// A clock for LogLimiter, in seconds, that the test can move forward instead of waiting for a
// whole period. It is atomic because the thread that logs reads it.
std::atomic<double> g_limiterClock{1000.0};
double LimiterClock() {
    return g_limiterClock.load();
}

// A port that another program holds when the server opens it is tried again by the server's
// thread; once it is freed the server listens on it within a few seconds, and meanwhile the
// server is known as not listening. The log says the failure once and the tries it took when the
// port opens; no count of failures comes after that.
TEST(TcpServer, APortTakenAtTheStartIsListenedOnSoonAfterItIsFreed) {
    // With the 50 ms retry, three tries take about 150 ms rather than seconds.
    const ShortListenRetry retry;
    LogLimiter::SetSharedClock(&LimiterClock);
    // Collects the log lines written while it lives.
    DebugCapture capture;
    // Held below the ephemeral range: once freed, no other test's outgoing connection takes it.
    const std::uint16_t port = test_support::FreePort();
    // holder binds and listens on the loopback port first, so the server's Open on it fails.
    platform::Socket::Handle holder = platform::Socket::CreateTcp();
    ASSERT_TRUE(platform::Socket::Bind(holder, platform::Socket::kLoopback, port));
    ASSERT_TRUE(platform::Socket::Listen(holder, 1));
    Seen seen;
    TestServer server(seen);
    server.Start();
    // With true, the failed port is left to the server's thread to retry, and ListenRetry lists it
    // as not listening.
    EXPECT_FALSE(server.Open(port, true));
    // This text is both the ListenRetry entry and the start of the failure line.
    const std::string name = "Servidor teste porta " + std::to_string(port);
    EXPECT_EQ(ListenRetry::NotListening(), std::vector<std::string>{name});
    EXPECT_TRUE(capture.Contains(name + " (")) << "the line names the server, port and reason";
    // Tried again a few times before the port is freed.
    const auto failures = [&capture](bool printed) {
        const auto lines = printed ? capture.PrintedLines() : capture.Lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Falha na cria") != std::string::npos;
        });
    };
    // Up to 500 × 20 ms = 10 s to see three tries.
    for (int i = 0; i < 500 && failures(false) < 3; ++i)
        Task::Sleep(20);
    EXPECT_GE(failures(false), 3);
    // Frees the port so the next retry can bind it.
    platform::Socket::Close(holder);
    // Up to 10 s for the retry to take the port.
    for (int i = 0; i < 500 && server.ListenPort() != port; ++i)
        Task::Sleep(20);
    ASSERT_EQ(server.ListenPort(), port);
    // Once the server listens, its entry leaves the ListenRetry list.
    EXPECT_TRUE(ListenRetry::NotListening().empty());
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"tcp_connect\",\"port\":" + std::to_string(port) + "}");
    ASSERT_FALSE(peer.WaitFor("\"connected\"", kWait).empty());
    peer.Command("{\"cmd\":\"tcp_send\",\"data\":\"43\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "C"; }));
    EXPECT_TRUE(capture.Contains("escutando na porta " + std::to_string(port) + " após"));
    // A minute later nothing more is said of the failures.
    g_limiterClock.store(g_limiterClock.load() + LogLimiter::kPeriodSeconds + 1);
    // After the clock passes the period, Flush lets out anything the limiter still held. No
    // further failure line may appear.
    LogLimiter::Shared().Flush();
    EXPECT_EQ(failures(true), 1) << "one failure line, whatever the tries";
    // Removes the test clock installed at the start, so no later test logs against g_limiterClock.
    LogLimiter::SetSharedClock(nullptr);
}

TEST(TcpClient, OutgoingClientSendsReceivesAndSeesTheClose) {
    PeerProcess peer(SockPeer());
    peer.Command("{\"cmd\":\"tcp_listen\"}");
    // The peer chooses its own port and reports it in the "listening" line. Field pulls out the
    // regex group.
    const std::string line = peer.WaitFor("\"listening\"", kWait);
    const int port = std::stoi(PeerProcess::Field(line, "\"port\": (\\d+)"));
    Seen seen;
    RecordingClient client("127.0.0.1", static_cast<std::uint16_t>(port), seen);
    client.Start();
    ASSERT_FALSE(peer.WaitFor("\"accepted\"", kWait).empty());
    // Up to 5 s for the client's thread to finish connecting.
    for (int i = 0; i < 250 && !client.IsConnected(); ++i)
        Task::Sleep(20);
    ASSERT_TRUE(client.IsConnected());
    // The length is given because the first byte is zero. The high bytes check that nothing is
    // sign-extended or cut.
    const std::string payload("\x00\x7f\xfe\xff", 4);
    EXPECT_TRUE(client.Send(payload.data(), 4));
    // The peer reports what it received in hex, matched here through Hex.
    EXPECT_FALSE(peer.WaitFor("\"hex\": \"" + Hex(payload) + "\"", kWait).empty());
    peer.Command("{\"cmd\":\"tcp_send\",\"data\":\"6869\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "hi"; }));
    peer.Command("{\"cmd\":\"tcp_close\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.disconnects == 1; }));
    // Send returns false once the client has seen the end of the connection.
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
    // A refused connect counts as one disconnect, just like the end of a live connection.
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.disconnects == 1; }));
    // HasFinished turns true once the client's thread has ended.
    for (int i = 0; i < 250 && !client.HasFinished(); ++i)
        Task::Sleep(20);
    EXPECT_TRUE(client.HasFinished());
    EXPECT_FALSE(client.IsConnected());
}

TEST(TcpClient, UnresolvableHostEndsWithoutOnDisconnect) {
    Seen seen;
    // Names under ".invalid" never resolve.
    RecordingClient client("no-such-host.invalid", 1, seen);
    // The failed lookup shows before Start: the host is already empty.
    EXPECT_TRUE(client.GetHost().IsEmpty());
    client.Start();
    for (int i = 0; i < 250 && !client.HasFinished(); ++i)
        Task::Sleep(20);
    EXPECT_TRUE(client.HasFinished());
    // Unlike the refused connect, a host that does not resolve gives no OnDisconnect.
    EXPECT_EQ(seen.disconnects, 0);
}

TEST(Tcp, SendOfNothingSendsNothing) {
    Tcp t;
    // An empty send sends and returns 0 even on a socket that was never created.
    EXPECT_EQ(t.Send("", 0), 0);
}

// ---- UDP ----

class RecordingUdpClient : public UdpClient {
public:
    // address is the peer's address, server is the UdpServer it belongs to, and idleMs is its idle
    // time.
    RecordingUdpClient(const char* address, UdpServer* server, std::uint32_t idleMs, Seen& seen)
        : UdpClient(address, server, idleMs), seen_(seen) {}

protected:
    // port is the source port of this datagram. A "?" is answered with "!", and the one-client
    // test checks that the answer goes to the last source port.
    void OnDatagram(const std::uint8_t* data, std::uint32_t n, std::uint16_t port) override {
        std::lock_guard<std::mutex> guard(seen_.mutex);
        const std::string bytes(reinterpret_cast<const char*>(data), n);
        seen_.bytes += bytes;
        seen_.datagrams += "<" + std::to_string(port) + ">" + bytes + "|";
        seen_.cv.notify_all();
        if (bytes == "?") Send("!", 1);
    }

private:
    Seen& seen_;
};

class TestUdpServer : public UdpServer {
public:
    TestUdpServer(Seen& seen, std::uint32_t idleMs,
                  std::uint32_t receiveBufferBytes = UdpServer::kReceiveBufferBytes)
        : UdpServer("Servidor Udp teste", receiveBufferBytes), seen_(seen), idleMs_(idleMs) {}
    ~TestUdpServer() override { Stop(); }
    // Counts CreateClient calls, one per client the server asked for.
    std::atomic<int> created{0};

protected:
    // The server calls this for a datagram from an address that has no client yet, as the tests'
    // counts show. The datagram itself is not used here.
    UdpClient* CreateClient(const char* address, const std::uint8_t* /*data*/, std::uint32_t /*n*/,
                            std::uint16_t /*port*/) override {
        auto* c = new RecordingUdpClient(address, this, idleMs_, seen_);
        AddClient(c);
        ++created;
        return c;
    }

private:
    Seen& seen_;
    // Passed to every client. kNoIdleTimeout is used where a client must not expire during the
    // test.
    std::uint32_t idleMs_;
};

// A datagram socket of the test on 127.0.0.1.
struct TestUdpSocket {
    TestUdpSocket() : handle(platform::Socket::CreateUdp()) {
        platform::Socket::Bind(handle, "127.0.0.1", 0);
    }
    ~TestUdpSocket() { platform::Socket::Close(handle); }
    std::uint16_t Port() const { return platform::Socket::LocalPort(handle); }
    void SendTo(std::uint16_t port, const std::string& bytes) const {
        platform::Socket::SendTo(handle, bytes.data(), bytes.size(), "127.0.0.1", port);
    }
    platform::Socket::Handle handle;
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
    // Waits until id 3 reports its port, so all three sockets are open before sending.
    ASSERT_FALSE(peer.WaitFor("\"id\": 3, \"port\"", kWait).empty());
    peer.Command("{\"cmd\":\"udp_send\",\"id\":1,\"port\":" + port + ",\"data\":\"61\"}");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "a"; }));
    // "3f" is "?". id 2 shares id 1's address but not its port, so the "!" ("21") has to reach id
    // 2.
    peer.Command("{\"cmd\":\"udp_send\",\"id\":2,\"port\":" + port + ",\"data\":\"3f\"}");
    EXPECT_FALSE(peer.WaitFor("\"udp_data\", \"id\": 2, \"hex\": \"21\"", kWait).empty())
        << "the answer goes to the source port of the last datagram";
    EXPECT_EQ(server.created.load(), 1) << "same address, same client";
    peer.Command("{\"cmd\":\"udp_send\",\"id\":3,\"port\":" + port + ",\"data\":\"3f\"}");
    EXPECT_FALSE(peer.WaitFor("\"udp_data\", \"id\": 3, \"hex\": \"21\"", kWait).empty());
    EXPECT_EQ(server.created.load(), 2) << "another address has its own client";
    EXPECT_NE(server.FindClient("127.0.0.2"), nullptr);
}

TEST(UdpServer, ExpiredClientIsReplacedSoThePeerIsServedAgain) {
    Seen seen;
    // A 200 ms idle time, so the client expires within the wait below.
    TestUdpServer server(seen, 200);
    server.Start();
    ASSERT_TRUE(server.Open(0));
    TestUdpSocket peer;
    peer.SendTo(server.LocalPort(), "a");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "a"; }));
    ASSERT_NE(server.FindClient("127.0.0.1"), nullptr);
    // The client is the server's, which may drop it at any datagram: only the clock is watched
    // here, past the client's idle time.
    const std::uint32_t since = Clock::Tick();
    // Waits past 400 ms, twice the idle time. Unsigned subtraction keeps the elapsed time right
    // even if Tick wraps.
    while (Clock::Tick() - since <= 400)
        Task::Sleep(20);
    peer.SendTo(server.LocalPort(), "b");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "ab"; }));
    // The second datagram from the same address needed a new client, and only that new one
    // remains.
    EXPECT_EQ(server.created.load(), 2);
    EXPECT_EQ(server.ClientCount(), 1u);
}

// Each datagram reaches its client whole, once, with its own source port; one longer than the
// server's buffer is cut there.
TEST(UdpServer, DatagramsReachTheClientWholeWithTheirSourcePorts) {
    Seen seen;
    TestUdpServer server(seen, UdpClient::kNoIdleTimeout);
    server.Start();
    ASSERT_TRUE(server.Open(0));
    TestUdpSocket one;
    TestUdpSocket two;
    // 20 bytes more than the server's datagram buffer, so the cut can be seen.
    const std::string big(UdpServer::kDatagramBytes + 20, 'x');
    const struct {
        const TestUdpSocket& from;
        std::string bytes;
        std::string seen;
    } cases[] = {
        {one, "ab", "ab"},
        {two, "c", "c"},
        {one, big, big.substr(0, UdpServer::kDatagramBytes)},
        {two, "de", "de"},
    };
    std::string expected;
    // Each case waits for the whole record so far. For example, after two cases it is
    // "<p1>ab|<p2>c|", where p1 and p2 are the two sockets' ports.
    for (const auto& c : cases) {
        c.from.SendTo(server.LocalPort(), c.bytes);
        expected += "<" + std::to_string(c.from.Port()) + ">" + c.seen + "|";
        EXPECT_TRUE(seen.WaitUntil([&] { return seen.datagrams == expected; }))
            << seen.datagrams.size() << " " << expected.size();
    }
    EXPECT_EQ(server.created.load(), 1);
}

// The thread waits on its socket and its wake event: a new port is served at once and Stop ends
// it without waiting for a datagram.
TEST(UdpServer, ReopensOnANewPortAndStopsWhileWaiting) {
    Seen seen;
    TestUdpServer server(seen, UdpClient::kNoIdleTimeout);
    server.Start();
    ASSERT_TRUE(server.Open(0));
    const std::uint16_t first = server.LocalPort();
    // A second Open(0) gives a new port, and the thread serves it without a restart.
    ASSERT_TRUE(server.Open(0));
    ASSERT_NE(server.LocalPort(), first);
    TestUdpSocket peer;
    peer.SendTo(server.LocalPort(), "n");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "n"; }));
    // Stop is called while the thread waits with no datagram due. The test expects 1 from it.
    EXPECT_EQ(server.Stop(), 1);
}

// The kernel holds a burst of several hundred datagrams that arrive while the thread is busy
// (here: not yet started), and the thread then takes every one.
TEST(UdpServer, ABurstOfSeveralHundredDatagramsWaitsInTheKernel) {
    // 400 one-byte datagrams, so the bytes received count the datagrams.
    constexpr int kBurst = 400;
    Seen seen;
    TestUdpServer server(seen, UdpClient::kNoIdleTimeout);
    // Opened but not started: the socket receives while no thread reads it.
    ASSERT_TRUE(server.Open(0));
    TestUdpSocket peer;
    for (int i = 0; i < kBurst; ++i)
        peer.SendTo(server.LocalPort(), "b");
    server.Start();
    // On failure, the message prints the kernel's receive buffer size next to the count.
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes.size() == kBurst; }))
        << seen.bytes.size() << " of " << kBurst
        << "; the kernel's receive buffer: " << platform::Socket::ReceiveBuffer(server.GetHandle());
}

// The receive buffer asked for, or one line that says what the kernel gave instead, however
// often the port is opened.
TEST(UdpServer, GetsItsReceiveBufferOrSaysOnceWhatTheKernelGave) {
    // The default, 64 KiB, and 1 GiB.
    const std::uint32_t asks[] = {UdpServer::kReceiveBufferBytes, 64 * 1024,
                                  // more than a kernel gives
                                  1u << 30};
    for (const std::uint32_t ask : asks) {
        // A new capture for each size, so only this server's lines are counted.
        DebugCapture log;
        Seen seen;
        TestUdpServer server(seen, UdpClient::kNoIdleTimeout, ask);
        ASSERT_TRUE(server.Open(0));
        // Opened twice, and there must still be at most one line.
        ASSERT_TRUE(server.Open(0));
        const std::uint32_t got = platform::Socket::ReceiveBuffer(server.GetHandle());
        std::vector<std::string> said;
        for (const std::string& line : log.Lines()) {
            if (line.find("buffer de recepção UDP") != std::string::npos) said.push_back(line);
        }
        // A buffer at least as big as asked for is silent. A smaller one gives exactly one line
        // with what was given, what was asked and kReceiveBufferLimit.
        if (got >= ask) {
            EXPECT_TRUE(said.empty()) << ask;
        } else {
            EXPECT_EQ(
                said,
                std::vector<std::string>{
                    "Servidor Udp teste: buffer de recepção UDP de " + std::to_string(got) +
                    " octetos, menos que os " + std::to_string(ask) +
                    " pedidos (limite do sistema: " + platform::Socket::kReceiveBufferLimit + ")"})
                << ask;
        }
    }
}

// As for TCP: a datagram port held at the start is bound once it is freed.
TEST(UdpServer, APortTakenAtTheStartIsBoundSoonAfterItIsFreed) {
    const ShortListenRetry retry;
    // A unique_ptr, so the port can be freed at a chosen point by reset.
    auto holder = std::make_unique<TestUdpSocket>();
    const std::uint16_t port = holder->Port();
    Seen seen;
    TestUdpServer server(seen, UdpClient::kNoIdleTimeout);
    server.Start();
    // Fails while holder owns the port, and ListenRetry then lists the server by name and port.
    EXPECT_FALSE(server.Open(port));
    EXPECT_EQ(ListenRetry::NotListening(),
              std::vector<std::string>{"Servidor Udp teste porta " + std::to_string(port)});
    holder.reset();
    // Up to 10 s for a retry to bind the freed port.
    for (int i = 0; i < 500 && server.LocalPort() != port; ++i)
        Task::Sleep(20);
    ASSERT_EQ(server.LocalPort(), port);
    EXPECT_TRUE(ListenRetry::NotListening().empty());
    TestUdpSocket peer;
    peer.SendTo(port, "u");
    EXPECT_TRUE(seen.WaitUntil([&] { return seen.bytes == "u"; }));
}

}  // namespace
