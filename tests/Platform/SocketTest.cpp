/*
 * Exercises platform::Socket against real sockets on the loopback interface: non-blocking and
 * blocking TCP connects, accept, send and receive, refused and self connections, sends to a closed
 * peer, a blocked accept woken by Shutdown, receive time-outs, UDP datagrams with their source,
 * name resolution and peer user ids. Listener binds a TCP socket to a kernel-chosen loopback port,
 * listens on it and closes it when the test ends. WaitFor wraps a one-item Poll with a kWaitMs
 * deadline, so each step that depends on the kernel waits for readiness before acting.
 * IsCloseOnExec reads the descriptor flag back with fcntl.
 */
#include "Platform/Socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

using platform::Socket;

namespace {

// Upper bound for each Poll in WaitFor; generous so that a slow machine only fails when readiness
// never comes.
constexpr int kWaitMs = 5000;

// A listener on 127.0.0.1 and a free port, closed at the end of the test.
struct Listener {
    // Created in the member initializer so the constructor body only configures it; a failure
    // there is recorded by the EXPECTs, but construction goes on and port may stay 0.
    Socket::Handle s = Socket::CreateTcp();
    // Holds the port the kernel picked, read back after the bind to port 0.
    std::uint16_t port = 0;
    Listener() {
        EXPECT_NE(s, Socket::kInvalid);
        EXPECT_TRUE(Socket::SetReuseAddress(s));
        // Port 0 asks the kernel for any free port, so tests never depend on a fixed port being
        // available.
        EXPECT_TRUE(Socket::Bind(s, Socket::kLoopback, 0));
        EXPECT_TRUE(Socket::Listen(s, Socket::MaxBacklog()));
        port = Socket::LocalPort(s);
    }
    ~Listener() { Socket::Close(s); }
};

// Returns the event bits Poll reported for s, or 0 when Poll does not report exactly one ready
// item within kWaitMs. Callers can test a bit with &, and a time-out reads as no bits at all.
unsigned WaitFor(Socket::Handle s, unsigned want) {
    Socket::PollItem item;
    item.socket = s;
    item.want = want;
    if (Socket::Poll(&item, 1, kWaitMs) != 1) return 0;
    return item.got;
}

bool IsCloseOnExec(Socket::Handle s) {
    const int flags = fcntl(s, F_GETFD);
    // A negative result from fcntl, as on a bad descriptor, counts as not close-on-exec.
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

// A port where nothing listens: bound for a moment, then closed.
std::uint16_t UnusedPort() {
    // Binding to port 0 yields a port the kernel just found free; closing releases it with nothing
    // listening, so a connect to it is expected to be refused.
    Socket::Handle s = Socket::CreateTcp();
    Socket::Bind(s, Socket::kLoopback, 0);
    const std::uint16_t port = Socket::LocalPort(s);
    Socket::Close(s);
    return port;
}

}  // namespace

TEST(Socket, NonBlockingConnectAcceptAndExchangeOverLoopback) {
    Listener listener;
    ASSERT_NE(listener.port, 0);
    // Sockets are expected to carry FD_CLOEXEC as created, with no separate call.
    EXPECT_TRUE(IsCloseOnExec(listener.s));

    Socket::Handle client = Socket::CreateTcp();
    ASSERT_TRUE(IsCloseOnExec(client));
    ASSERT_TRUE(Socket::SetNonBlocking(client));
    // A non-blocking connect may finish at once or report kInProgress; only kFailed stops the
    // test.
    const auto started = Socket::Connect(client, "127.0.0.1", listener.port);
    ASSERT_NE(started, Socket::ConnectResult::kFailed);
    // Writability marks the end of a non-blocking connect; ConnectError then reads the socket's
    // pending error, and 0 means the connection was made.
    ASSERT_TRUE(WaitFor(client, Socket::kWritable) & Socket::kWritable);
    EXPECT_EQ(Socket::ConnectError(client), 0);

    // A pending connection shows as readable on the listening socket, so the Accept below returns
    // without waiting.
    ASSERT_TRUE(WaitFor(listener.s, Socket::kReadable) & Socket::kReadable);
    Socket::Handle server = Socket::Accept(listener.s, true);
    ASSERT_NE(server, Socket::kInvalid);
    EXPECT_TRUE(IsCloseOnExec(server));
    EXPECT_EQ(Socket::PeerAddress(server), "127.0.0.1");
    // The server's view of the peer port must equal the client's own ephemeral port, which ties
    // the two ends together.
    EXPECT_EQ(Socket::PeerPort(server), Socket::LocalPort(client));

    char buffer[16] = {};
    // Nothing has been sent yet; getting kWouldBlock here instead of a hang shows the accepted
    // socket does not block.
    EXPECT_EQ(Socket::Recv(server, buffer, sizeof buffer), Socket::kWouldBlock);
    // Send returns the number of bytes taken, 5 for "hello".
    EXPECT_EQ(Socket::Send(client, "hello", 5), 5);
    ASSERT_TRUE(WaitFor(server, Socket::kReadable) & Socket::kReadable);
    EXPECT_EQ(Socket::Recv(server, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");

    // The peer's close shows as readable, then as a read of 0 bytes.
    Socket::Close(client);
    // Close resets the caller's handle to kInvalid, so a later use of the stale value can be seen.
    EXPECT_EQ(client, Socket::kInvalid);
    ASSERT_TRUE(WaitFor(server, Socket::kReadable) & Socket::kReadable);
    // A read of 0 marks an orderly close by the peer, distinct from kWouldBlock and kFailed.
    EXPECT_EQ(Socket::Recv(server, buffer, sizeof buffer), 0);
    Socket::Close(server);
}

TEST(Socket, RefusedNonBlockingConnectIsSeenThroughConnectError) {
    const std::uint16_t port = UnusedPort();
    Socket::Handle client = Socket::CreateTcp();
    ASSERT_TRUE(Socket::SetNonBlocking(client));
    const auto started = Socket::Connect(client, "127.0.0.1", port);
    // On loopback the refusal may arrive before Connect returns, so both outcomes are accepted:
    // kInProgress with the error read later through ConnectError, or an immediate kFailed with the
    // error in LastError.
    if (started == Socket::ConnectResult::kInProgress) {
        const unsigned got = WaitFor(client, Socket::kWritable);
        // A refused non-blocking connect is reported as kException even though only kWritable was
        // asked for.
        EXPECT_TRUE(got & Socket::kException);
        EXPECT_EQ(Socket::ConnectError(client), ECONNREFUSED);
    } else {
        EXPECT_EQ(started, Socket::ConnectResult::kFailed);
        EXPECT_EQ(Socket::LastError(), ECONNREFUSED);
    }
    // Whichever path was taken, LastErrorText must still hold a message.
    EXPECT_FALSE(Socket::LastErrorText().empty());
    Socket::Close(client);
}

// A socket that connects to its own port meets itself (a simultaneous open on loopback): bound
// to a port the kernel picks, it then connects to that port, as a connect to a port nobody
// listens on does when the kernel happens to pick the same port. Blocking and non-blocking, the
// connect is refused and the port is free for a server while the socket is still open.
TEST(Socket, ConnectionToItselfIsRefusedAndFreesItsPort) {
    // The same steps run once blocking and once non-blocking; SCOPED_TRACE labels any failure with
    // the mode.
    for (const bool nonBlocking : {false, true}) {
        SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
        Socket::Handle client = Socket::CreateTcp();
        // Binding before the connect fixes the local port, so the connect's target is its own
        // source port.
        ASSERT_TRUE(Socket::Bind(client, Socket::kLoopback, 0));
        const std::uint16_t port = Socket::LocalPort(client);
        ASSERT_NE(port, 0);
        // The second argument picks the mode, so the blocking pass clears it explicitly.
        ASSERT_TRUE(Socket::SetNonBlocking(client, nonBlocking));
        const auto started = Socket::Connect(client, Socket::kLoopback, port);
        if (started == Socket::ConnectResult::kInProgress) {
            EXPECT_NE(WaitFor(client, Socket::kWritable), 0u);
            EXPECT_EQ(Socket::ConnectError(client), ECONNREFUSED);
        } else {
            EXPECT_EQ(started, Socket::ConnectResult::kFailed);
            EXPECT_EQ(Socket::LastError(), ECONNREFUSED);
        }
        // An empty peer address shows the socket is not left connected after the refusal.
        EXPECT_EQ(Socket::PeerAddress(client), "");

        Socket::Handle server = Socket::CreateTcp();
        // Binding the same port while the client is still open shows the refused connect left it
        // free; LastErrorText gives the reason if the bind fails.
        EXPECT_TRUE(Socket::Bind(server, Socket::kLoopback, port)) << Socket::LastErrorText();
        EXPECT_TRUE(Socket::Listen(server, 1));
        Socket::Close(server);
        Socket::Close(client);
    }
}

TEST(Socket, SendToAClosedPeerFailsWithoutSignal) {
    Listener listener;
    Socket::Handle client = Socket::CreateTcp();
    // A blocking connect must finish before it returns, so only kConnected is accepted; the target
    // "localhost" also sends the name through resolution inside Connect.
    ASSERT_EQ(Socket::Connect(client, "localhost", listener.port),
              Socket::ConnectResult::kConnected);
    Socket::Handle server = Socket::Accept(listener.s);
    ASSERT_NE(server, Socket::kInvalid);
    Socket::Close(server);
    // The first send may still be taken; a later one meets the reset. SIGPIPE would end the test.
    long result = 0;
    // At most 100 sends, stopping at the first negative result. After each send that is taken, the
    // wait on readable gives the peer's reset time to arrive, bounded by kWaitMs.
    for (int i = 0; i < 100 && result >= 0; ++i) {
        result = Socket::Send(client, "x", 1);
        if (result >= 0) WaitFor(client, Socket::kReadable);
    }
    // Reaching this line shows the failed send raised no SIGPIPE; the result must be exactly
    // kFailed, not just any negative value.
    EXPECT_EQ(result, Socket::kFailed);
    Socket::Close(client);
}

TEST(Socket, ShutdownWakesABlockedAccept) {
    Listener listener;
    // Starts as 0 rather than kInvalid, so the final check proves that Accept itself returned
    // kInvalid.
    Socket::Handle accepted = 0;
    std::thread waiter([&] { accepted = Socket::Accept(listener.s); });
    // The waiter may or may not be inside accept yet; either way it must return.
    std::this_thread::yield();
    // Shutdown on the listening socket must make a pending or later Accept return, so the join
    // below cannot hang.
    EXPECT_TRUE(Socket::Shutdown(listener.s));
    waiter.join();
    EXPECT_EQ(accepted, Socket::kInvalid);
}

TEST(Socket, ReceiveTimeoutGivesWouldBlock) {
    Listener listener;
    Socket::Handle client = Socket::CreateTcp();
    ASSERT_EQ(Socket::Connect(client, "127.0.0.1", listener.port),
              Socket::ConnectResult::kConnected);
    // Nothing is ever sent on this connection, so the Recv below can only end when the 50 ms
    // time-out expires.
    ASSERT_TRUE(Socket::SetReceiveTimeout(client, 50));
    char byte = 0;
    // A timed-out blocking Recv reports kWouldBlock, the same value as an empty non-blocking read.
    EXPECT_EQ(Socket::Recv(client, &byte, 1), Socket::kWouldBlock);
    Socket::Close(client);
}

TEST(Socket, DatagramsCarryTheirSource) {
    Socket::Handle a = Socket::CreateUdp();
    Socket::Handle b = Socket::CreateUdp();
    ASSERT_TRUE(IsCloseOnExec(a));
    ASSERT_TRUE(Socket::Bind(a, Socket::kLoopback, 0));
    ASSERT_TRUE(Socket::Bind(b, Socket::kLoopback, 0));
    // SendTo returns the datagram's length, 4 for "ping".
    ASSERT_EQ(Socket::SendTo(b, "ping", 4, "127.0.0.1", Socket::LocalPort(a)), 4);
    ASSERT_TRUE(WaitFor(a, Socket::kReadable) & Socket::kReadable);
    char buffer[8] = {};
    std::string from;
    std::uint16_t port = 0;
    // RecvFrom fills from and port through its reference arguments with the sender's address, here
    // b's loopback address and bound port.
    EXPECT_EQ(Socket::RecvFrom(a, buffer, sizeof buffer, from, port), 4);
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(port, Socket::LocalPort(b));
    // A destination that is not an address makes SendTo return kFailed.
    EXPECT_EQ(Socket::SendTo(b, "x", 1, "not an address", 1), Socket::kFailed);
    Socket::Close(a);
    Socket::Close(b);
}

TEST(Socket, NamesResolveToDottedIpv4) {
    struct Case {
        const char* name;
        bool resolves;
        const char* dotted;  // expected when it resolves; null: any
    };
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1"},         {"10.1.2.3", true, "10.1.2.3"},
        {"localhost", true, "127.0.0.1"},         {"", false, nullptr},
        {"no-such-host.invalid", false, nullptr},
    };
    for (const Case& c : cases) {
        std::string dotted;
        // ResolveName's return value reports success and the dotted text goes into its reference
        // argument; numeric addresses come back as they are, and localhost as 127.0.0.1.
        EXPECT_EQ(Socket::ResolveName(c.name, dotted), c.resolves) << c.name;
        if (c.resolves && c.dotted != nullptr) {
            EXPECT_EQ(dotted, c.dotted) << c.name;
        }
    }
    // One character over kMaxHostChars must be refused.
    const std::string tooLong(Socket::kMaxHostChars + 1, 'a');
    std::string dotted;
    EXPECT_FALSE(Socket::ResolveName(tooLong, dotted));
    // A name that does not resolve is refused without a connection attempt.
    Socket::Handle s = Socket::CreateTcp();
    EXPECT_EQ(Socket::Connect(s, "no-such-host.invalid", 80), Socket::ConnectResult::kFailed);
    Socket::Close(s);
    // HostAddress fills the same string with this host's own address.
    EXPECT_TRUE(Socket::HostAddress(dotted));
    EXPECT_FALSE(dotted.empty());
}

TEST(Socket, LocalPeerUserIdNamesTheOwnerOfTheOtherEnd) {
    Listener l;
    Socket::Handle client = Socket::CreateTcp();
    ASSERT_EQ(Socket::Connect(client, Socket::kLoopback, l.port),
              Socket::ConnectResult::kConnected);
    Socket::Handle served = Socket::Accept(l.s);
    ASSERT_NE(served, Socket::kInvalid);
    // Preset so the checks below show LocalPeerUserId wrote the value.
    unsigned uid = 12345;
    EXPECT_TRUE(Socket::LocalPeerUserId(served, uid));
    // Both ends belong to this process, so each end must report the effective user id.
    EXPECT_EQ(uid, static_cast<unsigned>(geteuid()));
    EXPECT_TRUE(Socket::LocalPeerUserId(client, uid)) << "either end finds the other";
    EXPECT_EQ(uid, static_cast<unsigned>(geteuid()));
    Socket::Close(client);
    Socket::Close(served);
    Socket::Handle unconnected = Socket::CreateTcp();
    // An unconnected socket has no peer, so the call fails.
    EXPECT_FALSE(Socket::LocalPeerUserId(unconnected, uid));
    Socket::Close(unconnected);
}
