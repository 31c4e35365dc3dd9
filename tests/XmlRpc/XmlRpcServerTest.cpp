// The server and the client over loopback: calls, faults, keep-alive rules, the refusals and the
// bounds of the server, and the client's time-out, reconnection and failures.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Socket.h"
#include "XmlRpc/XmlRpcClient.h"
#include "XmlRpc/XmlRpcError.h"
#include "XmlRpc/XmlRpcLaterAnswer.h"
#include "XmlRpc/XmlRpcServer.h"
#include "XmlRpc/XmlRpcServerConnection.h"
#include "XmlRpc/XmlRpcServerMethod.h"
#include "XmlRpc/XmlRpcUtil.h"
#include "XmlRpc/XmlRpcValue.h"
#include "support/DebugCapture.h"
#include "support/LoopProbe.h"
#include "support/WaitUntil.h"

using platform::Socket;

namespace {

// Each wait for a socket to become readable gives up after this many milliseconds. ReadAnswer
// applies it to every read in turn, not to the whole answer, and it is the default for
// ClosedByPeer.
constexpr int kWaitMs = 5000;

// Keeps the transport's error lines for the test to look at.
class ErrorLines final : public XmlRpcUtil::ErrorHandler {
public:
    // The error handler is one setting for the whole process. The most recently built ErrorLines
    // receives the lines, and destroying any ErrorLines clears the handler to none.
    ErrorLines() { XmlRpcUtil::setErrorHandler(this); }
    ~ErrorLines() override { XmlRpcUtil::setErrorHandler(nullptr); }
    // Called on whichever thread raises the error, which is often the server's serving thread,
    // while the test thread reads through Has or Count; the mutex keeps the vector consistent
    // between them.
    void error(const char* text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(text);
    }
    // Matches part of a line, so Has("No Content-length") is true for any longer line that
    // contains those words.
    bool Has(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& l : lines_) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // Tests take this count before and after an action; equal counts mean the server logged
    // nothing for that action.
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }

private:
    // Guards lines_, which error() appends to and Has and Count read from different threads.
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class Echo final : public XmlRpcServerMethod {
public:
    explicit Echo(XmlRpcServer* s) : XmlRpcServerMethod("Echo", s) {}
    // When the call carries parameters, the array arrives in params and goes back unchanged, so
    // the client can compare the answer with what it sent.
    void execute(XmlRpcValue& params, XmlRpcValue& result) override { result = params; }
};

class Raise final : public XmlRpcServerMethod {
public:
    explicit Raise(XmlRpcServer* s) : XmlRpcServerMethod("Raise", s) {}
    // The server turns the exception into a fault of code kFaultMethodFailed whose text is the
    // exception's text, as the first test checks.
    void execute(XmlRpcValue& params, XmlRpcValue& result) override {
        result = params[0].asInt();  // a string parameter raises a type error
    }
};

// Answers -1 when the call had no <params>, else the parameter count.
class Count final : public XmlRpcServerMethod {
public:
    explicit Count(XmlRpcServer* s) : XmlRpcServerMethod("Count", s) {}
    void execute(XmlRpcValue& params, XmlRpcValue& result) override {
        // params.size() counts the array's elements. A call given the single value 7 arrives as a
        // one-element array, so this answers 1.
        result = params.valid() ? params.size() : -1;
    }
};

class Big final : public XmlRpcServerMethod {
public:
    explicit Big(XmlRpcServer* s) : XmlRpcServerMethod("Big", s) {}
    void execute(XmlRpcValue& params, XmlRpcValue& result) override {
        // The answer holds n bytes of 'z'. The large-answer test asks for 900 000 so the reply
        // cannot leave in one write.
        result = std::string(static_cast<std::size_t>(params[0].asInt()), 'z');
    }
};

// A server on its own thread, serving in short turns until the fixture ends.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port; getPort then reports the one actually bound.
        // The backlog is 128.
        ASSERT_TRUE(server_.bindAndListen(0, 128));
        port_ = server_.getPort();
        // Serving in 0.05 s turns means the stop flag is checked at least once per turn, so
        // TearDown's join returns shortly after the flag is set.
        thread_ = std::thread([this] {
            while (!stop_.load())
                server_.work(0.05);
        });
    }
    // The join must come before the members are destroyed, so that work() is never running on a
    // server or method that is being torn down.
    void TearDown() override {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

    // errors_ is declared first, so it is built before the server and destroyed after it, and
    // lines from the server's destruction are kept too. The methods come after server_ and are
    // therefore destroyed before it.
    ErrorLines errors_;
    XmlRpcServer server_;
    Echo echo_{&server_};
    Raise raise_{&server_};
    Count count_{&server_};
    Big big_{&server_};
    int port_ = 0;
    // Atomic because the serving thread reads it while the test thread writes it in TearDown.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
// returning void. The handle is returned even when the connect failed.
Socket::Handle ConnectRaw(int port) {
    Socket::Handle s = Socket::CreateTcp();
    EXPECT_EQ(Socket::Connect(s, "127.0.0.1", static_cast<std::uint16_t>(port)),
              Socket::ConnectResult::kConnected);
    return s;
}

// A peer that closes also makes the socket readable. ClosedByPeer relies on this, and the Recv
// that follows tells the two cases apart.
bool WaitReadable(Socket::Handle s, int ms) {
    Socket::PollItem item;
    item.socket = s;
    item.want = Socket::kReadable;
    return Socket::Poll(&item, 1, ms) > 0;
}

// Send may take only part of the data, hence the loop. A failing ASSERT here returns from SendAll
// only, and the calling test goes on to its next step.
void SendAll(Socket::Handle s, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const long n = Socket::Send(s, data.data() + sent, data.size() - sent);
        ASSERT_GT(n, 0);
        sent += static_cast<std::size_t>(n);
    }
}

// Reads one HTTP answer (by its Content-length); "" when the peer closes before a whole one.
std::string ReadAnswer(Socket::Handle s) {
    // Collects bytes until one whole answer is present; bytes past that answer are cut off by the
    // return below.
    std::string text;
    char buffer[4096];
    // The headers' end and the answer's whole size, once they have come.
    std::size_t end = std::string::npos;
    // Stays npos until both the headers' end and a Content-length among them are seen. For
    // example, with "\r\n\r\n" at index 60 and length 120, whole is 60 + 4 + 120 = 184.
    std::size_t whole = std::string::npos;
    for (;;) {
        // The headers are searched only until their end is found. After that, whole stays fixed,
        // and later reads only add body bytes.
        if (end == std::string::npos) {
            end = text.find("\r\n\r\n");
            // The header name is matched in exactly this case. If a server wrote it otherwise,
            // whole would stay unset and the loop would read until the peer closes or the wait
            // runs out, returning "".
            const std::size_t at = text.find("Content-length: ");
            // at < end keeps a "Content-length: " that appears in the body from being taken as the
            // header. stoul stops reading at the "\r" after the digits.
            if (end != std::string::npos && at != std::string::npos && at < end)
                whole = end + 4 + std::stoul(text.substr(at + 16));
        }
        if (whole != std::string::npos && text.size() >= whole) return text.substr(0, whole);
        // A quiet spell of kWaitMs ends the read with "", as does a closed or failing socket on
        // the next line.
        if (!WaitReadable(s, kWaitMs)) return "";
        const long n = Socket::Recv(s, buffer, sizeof buffer);
        if (n <= 0) return "";
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// True when the peer closes the connection within the wait.
bool ClosedByPeer(Socket::Handle s, int ms = kWaitMs) {
    // Nothing readable within ms means the connection is still open. If a data byte arrives
    // instead of a close, the answer is false and that byte is consumed.
    if (!WaitReadable(s, ms)) return false;
    char c;
    return Socket::Recv(s, &c, 1) <= 0;
}

// headers must start with the HTTP version, since they complete the request line. For example,
// Request("HTTP/1.1\r\n", "abc") gives "POST /RPC2 HTTP/1.1\r\nContent-length: 3\r\n\r\nabc".
// Cases that need their own length header write the text by hand.
std::string Request(const std::string& headers, const std::string& body) {
    return "POST /RPC2 " + headers + "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// One i4 parameter, so Count answers 1. Tests search the answer for "<value><i4>1</i4></value>" to
// prove the call ran.
const std::string kCountBody =
    "<?xml version=\"1.0\"?><methodCall><methodName>Count</methodName>"
    "<params><param><value><i4>1</i4></value></param></params></methodCall>";

}  // namespace

TEST_F(ServerTest, KeptConnectionServesCallsFaultsAndTheNextCall) {
    XmlRpcClient client("127.0.0.1", port_);
    XmlRpcValue params, result;
    params[0] = 41;
    params[1] = "caf\xe9";
    ASSERT_TRUE(client.execute("Echo", params, result, 5.0));
    EXPECT_FALSE(client.isFault());
    EXPECT_EQ(result, params);
    // Recorded so the last check can show that the fault answers and the later calls did not make
    // the client reconnect.
    const int fd = client.getfd();

    // A method that raises: a fault with its text; the connection goes on.
    XmlRpcValue bad;
    bad[0] = "not an int";
    ASSERT_TRUE(client.execute("Raise", bad, result, 5.0));
    EXPECT_TRUE(client.isFault());
    // A method that throws is answered with a fault, not a closed connection, so the same
    // connection serves the next call.
    EXPECT_EQ(result["faultCode"].asInt(), XmlRpcServerConnection::kFaultMethodFailed);
    EXPECT_EQ(result["faultString"].asString(), "XmlRpc type error");

    // Names are compared with their case.
    ASSERT_TRUE(client.execute("echo", params, result, 5.0));
    EXPECT_TRUE(client.isFault());
    // An unknown name is answered with fault code -1, the same code used later for a body with no
    // method name.
    EXPECT_EQ(result["faultCode"].asInt(), -1);
    EXPECT_EQ(result["faultString"].asString(), "method not found");

    // No parameters: no <params>, the method sees an invalid value; one non-array value is one
    // parameter.
    ASSERT_TRUE(client.execute("Count", XmlRpcValue(), result, 5.0));
    EXPECT_EQ(result.asInt(), -1);
    ASSERT_TRUE(client.execute("Count", XmlRpcValue(7), result, 5.0));
    EXPECT_EQ(result.asInt(), 1);

    EXPECT_EQ(client.getfd(), fd);  // every call went over the one kept connection
}

// HTTP/1.0 closes after the answer unless it asks for Keep-Alive, and HTTP/1.1 stays open unless
// it asks to close. The last case shows that both the header name and its value are matched
// without regard to case.
TEST_F(ServerTest, KeepAliveRulesOfHttp10AndHttp11) {
    struct Case {
        const char* headers;
        bool staysOpen;
    };
    const Case cases[] = {
        {"HTTP/1.0\r\n", false},
        {"HTTP/1.0\r\nConnection: Keep-Alive\r\n", true},
        {"HTTP/1.1\r\nConnection: close\r\n", false},
        {"HTTP/1.1\r\n", true},
        {"HTTP/1.1\r\nconnection: CLOSE\r\n", false},
    };
    for (const Case& c : cases) {
        Socket::Handle s = ConnectRaw(port_);
        SendAll(s, Request(c.headers, kCountBody));
        const std::string answer = ReadAnswer(s);
        // rfind with position 0 tests for a prefix. The server answers in HTTP/1.1 even to a 1.0
        // request.
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << c.headers;
        EXPECT_NE(answer.find("<value><i4>1</i4></value>"), std::string::npos) << c.headers;
        if (c.staysOpen) {
            // A second request on the same socket, answered in full, shows the connection really
            // stayed open.
            SendAll(s, Request(c.headers, kCountBody));
            EXPECT_NE(ReadAnswer(s), "") << c.headers;
        } else {
            EXPECT_TRUE(ClosedByPeer(s)) << c.headers;
        }
        Socket::Close(s);
    }
}

TEST_F(ServerTest, RefusesBadRequestsAndGoesOnServing) {
    const std::string port = std::to_string(port_);
    struct Case {
        std::string request;
        const char* status;
        const char* why;
    };
    // The "X-Filler: " prefix puts this header line past kMaxHeaderBytes on its own.
    const std::string hugeHeader = "X-Filler: " + std::string(XmlRpcUtil::kMaxHeaderBytes, 'x');
    const Case cases[] = {
        {Request("HTTP/1.1\r\nOrigin: http://example.com\r\n", kCountBody), "403",
         "a browser page"},
        {Request("HTTP/1.1\r\nHost: rebound.example:" + port + "\r\n", kCountBody), "403",
         "a DNS-rebinding name"},
        {Request("HTTP/1.1\r\nHost: 127.0.0.1:1\r\n", kCountBody), "403", "another port"},
        {"POST /RPC2 HTTP/1.1\r\n" + hugeHeader + "\r\n\r\n", "431", "header beyond 8 KiB"},
        {"POST /RPC2 HTTP/1.1\r\nContent-length: 1048577\r\n\r\n", "413", "body beyond 1 MiB"},
        {"POST /RPC2 HTTP/1.1\r\nContent-length: 99999999999999999999\r\n\r\n", "413",
         "absurd length"},
        {"POST /RPC2 HTTP/1.1\r\nContent-length: 0\r\n\r\n", "400", "length 0"},
        {"POST /RPC2 HTTP/1.1\r\n\r\n", "411", "no length"},
        {"POST /RPC2 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "411",
         "a chunked body"},
        {"POST /RPC2 HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-length: 5\r\n\r\n"
         "5\r\nhello\r\n0\r\n\r\n",
         "400", "a chunked body with a length"},
        {"POST /RPC2 HTTP/1.1\r\nContent-length: 12abc\r\n\r\n", "400", "length with letters"},
        {"POST /RPC2 HTTP/1.1\r\nContent-length: -5\r\n\r\n", "400", "negative length"},
        {"POST /RPC2 HTTP/1.1\r\nContent-length: +5\r\n\r\nhello", "400", "length with a sign"},
        {"POST /RPC2 HTTP/1.1\r\nContent-length: 0x10\r\n\r\n", "400", "hexadecimal length"},
        {"POST /RPC2 HTTP/1.1\r\nContent-length: 5\r\nContent-length: 6\r\n\r\n", "400",
         "two lengths"},
        {"POST /RPC2 HTTP/1.1\r\nContent-length: 5\r\nContent-length: 5\r\n\r\nhello", "400",
         "the same length twice"},
        {"GET /RPC2 HTTP/1.1\r\n\r\n", "405", "a GET"},
    };
    // Each refusal must carry its status and "Connection: close" and then really close. A fresh
    // client call right after shows that the refusal left the server serving.
    for (const Case& c : cases) {
        Socket::Handle s = ConnectRaw(port_);
        SendAll(s, c.request);
        const std::string answer = ReadAnswer(s);
        // "HTTP/1.1 " is nine characters, so the first 12 hold the three-digit status.
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.why;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.why;
        if (std::string(c.status) == "405") {
            EXPECT_NE(answer.find("Allow: POST\r\n"), std::string::npos) << c.why;
        }
        EXPECT_TRUE(ClosedByPeer(s)) << c.why;
        Socket::Close(s);

        XmlRpcClient client("127.0.0.1", port_);
        XmlRpcValue result;
        ASSERT_TRUE(client.execute("Count", XmlRpcValue(1), result, 5.0)) << c.why;
        EXPECT_EQ(result.asInt(), 1) << c.why;
    }
    // These two texts are looked for among the lines logged across all the cases together, not
    // tied to any one case.
    EXPECT_TRUE(errors_.Has("No Content-length specified"));
    EXPECT_TRUE(errors_.Has("Invalid Content-length specified"));
}

TEST_F(ServerTest, AcceptsLoopbackHostNamesAndBareNewlines) {
    const std::string port = std::to_string(port_);
    // Loopback names are accepted in any case, with the server's own port or with no port at all;
    // the refusal test shows that another port is refused.
    for (const std::string& host : {"127.0.0.1:" + port, "localhost:" + port, "LOCALHOST:" + port,
                                    std::string("127.0.0.1"), std::string("localhost")}) {
        Socket::Handle s = ConnectRaw(port_);
        SendAll(s, Request("HTTP/1.1\r\nHost: " + host + "\r\n", kCountBody));
        EXPECT_EQ(ReadAnswer(s).substr(0, 12), "HTTP/1.1 200") << host;
        Socket::Close(s);
    }
    // A header ended by bare line feeds.
    Socket::Handle s = ConnectRaw(port_);
    // Every line ends with a bare "\n", request line included, and the server still finds the
    // headers' end.
    SendAll(s, "POST /RPC2 HTTP/1.1\nContent-length: " + std::to_string(kCountBody.size()) +
                   "\n\n" + kCountBody);
    EXPECT_EQ(ReadAnswer(s).substr(0, 12), "HTTP/1.1 200");
    Socket::Close(s);
}

TEST_F(ServerTest, MalformedBodiesAreAnsweredWithFaults) {
    struct Case {
        std::string body;
        int faultCode;
        const char* why;
    };
    // A faultCode of 0 marks the case where no fault is expected: a body whose <param> is never
    // closed is still read and answered normally.
    const Case cases[] = {
        {"not xml at all", -1, "no method name"},
        {"<methodCall><methodName>Count</methodName><params><param><value><nil/></value>"
         "</param></params></methodCall>",
         XmlRpcServerConnection::kFaultInvalidParams, "nil parameter"},
        {"<methodCall><methodName>Count</methodName><params><param><value><i8>1</i8></value>"
         "</param></params></methodCall>",
         XmlRpcServerConnection::kFaultInvalidParams, "i8 parameter"},
        {"<methodCall><methodName>Count</methodName><params><param><value><i4>1</i4>"
         "</params>",
         0, "unclosed param still reads"},
    };
    for (const Case& c : cases) {
        Socket::Handle s = ConnectRaw(port_);
        SendAll(s, Request("HTTP/1.1\r\n", c.body));
        const std::string answer = ReadAnswer(s);
        Socket::Close(s);
        // The answer's XML starts four bytes after the blank line that ends the headers.
        const std::size_t body = answer.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos) << c.why;
        const std::string xml = answer.substr(body + 4);
        std::size_t offset = 0;
        if (c.faultCode == 0) {
            EXPECT_EQ(xml.find("<fault>"), std::string::npos) << c.why;
            continue;
        }
        // offset, as left by findTag, is where fromXml starts reading the fault's value, the
        // struct holding faultCode.
        ASSERT_TRUE(XmlRpcUtil::findTag("<fault>", xml, offset)) << c.why;
        XmlRpcValue fault;
        ASSERT_TRUE(fault.fromXml(xml, offset)) << c.why;
        EXPECT_EQ(fault["faultCode"].asInt(), c.faultCode) << c.why;
    }
}

TEST_F(ServerTest, ClientThatSendsNothingIsDroppedQuietly) {
    // Taken before the silent connection opens, and compared only after a full call has been
    // served, so the serving thread has had turns to handle the closed connection.
    const std::size_t before = errors_.Count();
    Socket::Handle s = ConnectRaw(port_);
    Socket::Close(s);
    XmlRpcClient client("127.0.0.1", port_);
    XmlRpcValue result;
    ASSERT_TRUE(client.execute("Count", XmlRpcValue(1), result, 5.0));
    EXPECT_EQ(errors_.Count(), before);
}

TEST_F(ServerTest, LargeAnswerIsSentWholeBeforeClosing) {
    constexpr int kBytes = 900 * 1000;
    Socket::Handle s = Socket::CreateTcp();
    // A 4096-byte receive buffer, set before Connect so it applies to the connection from the
    // start, makes the server send its 900 000-byte answer in many writes against a slow reader.
    const int small = 4096;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(Socket::Connect(s, "127.0.0.1", static_cast<std::uint16_t>(port_)),
              Socket::ConnectResult::kConnected);
    // HTTP/1.0 makes the server close once it has answered, so the test checks that the close
    // comes only after the last byte.
    SendAll(s, Request("HTTP/1.0\r\n",
                       "<methodCall><methodName>Big</methodName><params><param><value><i4>" +
                           std::to_string(kBytes) + "</i4></value></param></params></methodCall>"));
    const std::string answer = ReadAnswer(s);
    EXPECT_NE(answer.find(std::string(kBytes, 'z')), std::string::npos);
    EXPECT_TRUE(ClosedByPeer(s));
    Socket::Close(s);
}

// A server of few places (the rule is the program's) with its clock the test's, on its own
// thread. An address that completed a call is known to it.
class PlacesServer {
public:
    // The Settings hold, in order, the number of places, each address's share, the clock, and a
    // name. The clock reads now, so Move changes the server's time without any real waiting. The
    // name "Test" begins the server's log lines, which a later test waits for.
    PlacesServer(std::size_t places, std::size_t share)
        : server(XmlRpcServer::Settings{places, share, [this] { return now.load(); }, "Test"}) {
        EXPECT_TRUE(server.bindAndListen(0, 128));
        port = server.getPort();
        // Each 20 ms turn of work is followed by probe_.Turn(), which is where questions passed to
        // Ask get to run on the serving thread.
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                server.work(0.02);
                probe_.Turn();
            }
        });
    }
    // The join comes before any member is destroyed, because the thread uses server and probe_.
    ~PlacesServer() {
        stop_.store(true);
        thread_.join();
    }
    // Only the test thread calls this. For example, Move(30) makes the server see 30 seconds pass
    // at once.
    void Move(double seconds) { now.store(now.load() + seconds); }
    // The server's place table is its loop's own: read it through here.
    template <typename Question>
    auto Ask(Question question) -> decltype(question()) {
        // Runs question on the serving loop between turns and returns its value to the calling
        // thread, so the place table is read only from the loop that changes it.
        return probe_.Ask(question);
    }
    ErrorLines errors;  // the transport's lines, off the test's output
    std::atomic<double> now{0.0};
    XmlRpcServer server;
    Count count{&server};
    int port = 0;

private:
    LoopProbe probe_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A connection from the loopback address `from`, closed when it goes.
struct From {
    From(int port, const std::string& from) : s(Socket::CreateTcp()) {
        // Binding the local side first makes the server see this connection as coming from the
        // chosen loopback address rather than from 127.0.0.1.
        EXPECT_TRUE(Socket::Bind(s, from, 0));
        EXPECT_EQ(Socket::Connect(s, "127.0.0.1", static_cast<std::uint16_t>(port)),
                  Socket::ConnectResult::kConnected);
    }
    // Closing in the destructor lets a vector of unique_ptr hold many connections and close all of
    // them when it goes.
    ~From() { Socket::Close(s); }
    // One call of Count answered on it.
    bool Call() {
        // HTTP/1.1 without a close header keeps the connection open for the next Call. A
        // connection the server has closed yields "" and so false.
        SendAll(s, Request("HTTP/1.1\r\n", kCountBody));
        return ReadAnswer(s).find("<value><i4>1</i4></value>") != std::string::npos;
    }
    Socket::Handle s;
};

// A known caller (an address that completed a call) goes last: whatever strangers open from many
// addresses (silent holders, drippers, requests refused), its kept-alive connection is never
// closed for them, its new connection gets a place, and a stranger whose whole request is being
// answered keeps its place too; the other strangers churn their own places. Without the rule
// the known caller's connection, as old as any and of an address holding no more, went first.
TEST(XmlRpcServerPlaces, AKnownCallerKeepsItsPlacesWhateverStrangersOpen) {
    constexpr std::size_t kFew = 16;
    const struct Case {
        const char* why;
        int addresses;     // 127.0.0.10 on
        int each;          // connections of each address
        std::string send;  // by each connection ("": nothing)
        bool answered;     // and it reads its answer
    } cases[] = {
        {"holders: 40 addresses, one silent connection each", 40, 1, "", false},
        {"holders: 8 addresses, 6 silent connections each", 8, 6, "", false},
        {"drippers: a request begun, never whole", 40, 1,
         "POST /RPC2 HTTP/1.1\r\nContent-length: 100\r\n\r\n<methodCall>", false},
        {"requests refused (a browser's page)", 40, 1,
         Request("HTTP/1.1\r\nOrigin: http://example.com\r\n", kCountBody), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new server for each case, with 16 places and a share of 4 per address.
        PlacesServer served(kFew, 4);
        // A method that answers once the test says so: its caller's whole request is in work.
        std::shared_ptr<XmlRpcLaterAnswer> pending;
        std::mutex lock;
        // answersLater returning true sends the call to executeLater, which keeps the
        // XmlRpcLaterAnswer. The call's answer goes out only when the test calls Give on it, so
        // until then the connection holds a whole request in work.
        class Later final : public XmlRpcServerMethod {
        public:
            Later(XmlRpcServer* s, std::shared_ptr<XmlRpcLaterAnswer>& slot, std::mutex& lock)
                : XmlRpcServerMethod("Later", s), slot_(slot), lock_(lock) {}
            void execute(XmlRpcValue&, XmlRpcValue&) override {}
            bool answersLater() const override { return true; }
            void executeLater(XmlRpcValue&,
                              const std::shared_ptr<XmlRpcLaterAnswer>& answer) override {
                std::lock_guard<std::mutex> guard(lock_);
                slot_ = answer;
            }

        private:
            // A reference to the test's own local; this method object lives in the same loop body
            // as the local, so the reference never outlives it.
            std::shared_ptr<XmlRpcLaterAnswer>& slot_;
            std::mutex& lock_;
        } later(&served.server, pending, lock);

        From known(served.port, "127.0.0.1");
        ASSERT_TRUE(known.Call());
        From working(served.port, "127.0.0.9");
        SendAll(working.s,
                Request("HTTP/1.1\r\n", "<methodCall><methodName>Later</methodName></methodCall>"));
        // Waits until the server has reached executeLater, so working's request is in work before
        // any stranger opens.
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> guard(lock);
            return pending != nullptr;
        }));
        std::vector<std::unique_ptr<From>> strangers;
        for (int i = 0; i < c.addresses * c.each; ++i) {
            strangers.push_back(std::make_unique<From>(
                served.port, "127.0.0." + std::to_string(10 + i % c.addresses)));
            if (!c.send.empty()) SendAll(strangers.back()->s, c.send);
            if (c.answered) {
                ASSERT_EQ(ReadAnswer(strangers.back()->s).substr(0, 12), "HTTP/1.1 403");
            }
            // Taken in one by one: the places' order is the order of opening.
            ASSERT_TRUE(WaitUntil([&] {
                // The + 2 counts known and working. Waiting for each connection to be taken in
                // before opening the next keeps the places' order equal to the order of opening.
                return served.Ask([&] { return Admitted(served.server.places()); }) ==
                       strangers.size() + 2;
            }));
        }
        // The table stays full at exactly the number of places however many strangers opened.
        EXPECT_EQ(served.Ask([&] { return served.server.places().Count(); }), kFew);
        // With 40 strangers plus 2 there were 42 connections for 16 places, so at least 26 must
        // have been evicted.
        EXPECT_GE(served.Ask([&] { return served.server.places().Evicted(); }),
                  strangers.size() + 2 - kFew);

        // A new connection from the known address, made while the table is full, must still get a
        // place.
        From again(served.port, "127.0.0.1");
        EXPECT_TRUE(again.Call()) << "a known newcomer";
        EXPECT_TRUE(known.Call()) << "the kept-alive connection was closed";
        {
            std::lock_guard<std::mutex> guard(lock);
            // Answered under the lock because the server thread wrote pending.
            pending->Give(XmlRpcValue(7));
        }
        EXPECT_NE(ReadAnswer(working.s).find("<i4>7</i4>"), std::string::npos)
            << "the request in work lost its place";
        // A stranger's connection after all this is still admitted and served.
        From stranger(served.port, "127.0.0.99");
        EXPECT_TRUE(stranger.Call()) << "strangers still get in";
    }
}

// A known caller's place goes only to a known newcomer: with every place held by known callers a
// stranger is closed at once, and a known newcomer past its address's share takes that address's
// oldest, each with its line.
TEST(XmlRpcServerPlaces, AKnownPlaceGoesOnlyToAKnownNewcomer) {
    DebugCapture capture;
    PlacesServer served(4, 2);
    std::vector<std::unique_ptr<From>> known;
    // Two connections from each of two addresses, each completing a call: all four places are held
    // by known callers, and each address is at its share of 2.
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.1", "127.0.0.2"}) {
        known.push_back(std::make_unique<From>(served.port, address));
        ASSERT_TRUE(known.back()->Call());
    }
    From stranger(served.port, "127.0.0.50");
    // With only known callers holding places, the stranger's connection is closed at once.
    EXPECT_TRUE(ClosedByPeer(stranger.s));
    EXPECT_TRUE(capture.WaitFor("Test: conexão de 127.0.0.50 recusada (limite: total, 4",
                                std::chrono::milliseconds(kWaitMs)));

    From third(served.port, "127.0.0.1");
    EXPECT_TRUE(third.Call());
    EXPECT_TRUE(ClosedByPeer(known[0]->s)) << "127.0.0.1's oldest";
    EXPECT_TRUE(
        capture.WaitFor("Test: conexão sem login mais antiga de 127.0.0.1 fechada para "
                        "uma nova do mesmo endereço",
                        std::chrono::milliseconds(kWaitMs)));
    for (std::size_t i = 1; i < known.size(); ++i)
        EXPECT_TRUE(known[i]->Call()) << i;
}

// A connection that sends no complete request within the idle time is closed, silent or
// trickling; so is a kept one idle that long after its answer, and the client's next call then
// reconnects once. The time is the server's clock, moved by the test.
TEST(XmlRpcServerPlaces, IdleAndTrickleConnectionsAreClosed) {
    constexpr double kIdle = 30.0;
    // The default limits leave places out of the picture, so only the idle rule closes anything
    // here.
    PlacesServer served(XmlRpcServer::kMaxConnections, XmlRpcServer::kShare);
    served.server.setIdleTimeout(kIdle);
    From idle(served.port, "127.0.0.1");
    From trickle(served.port, "127.0.0.1");
    SendAll(trickle.s, "POST /RPC2 HTTP/1.1\r\nContent-le");
    // Both connections are taken in before the clock moves, so their idle time counts from time 0.
    ASSERT_TRUE(
        WaitUntil([&] { return served.Ask([&] { return served.server.places().Count(); }) == 2; }));
    // At 29.99 s neither connection is past the limit; a 50 ms wait is enough to see that no close
    // arrives.
    served.Move(kIdle - 0.01);
    EXPECT_FALSE(ClosedByPeer(idle.s, 50));
    // The clock now reads 30.01 s, past the 30 s limit, so both the silent and the trickling
    // connection are closed.
    served.Move(0.02);
    EXPECT_TRUE(ClosedByPeer(idle.s));
    EXPECT_TRUE(ClosedByPeer(trickle.s));

    XmlRpcClient client("127.0.0.1", served.port);
    XmlRpcValue result;
    ASSERT_TRUE(client.execute("Count", XmlRpcValue(1), result, 5.0));
    // The kept connection's time counts from its answer, set once the answer is written: moved
    // until the server closes it.
    bool closed = false;
    // The idle time of a kept connection starts when its answer is written, which may come after a
    // move, so the clock is moved by 30 s again and again, up to 100 times, until the close shows.
    for (int i = 0; i < 100 && !closed; ++i) {
        served.Move(kIdle);
        closed = ClosedByPeer(client.getfd(), 50);
    }
    EXPECT_TRUE(closed);
    // This call finds its kept connection closed and succeeds over a new one.
    ASSERT_TRUE(client.execute("Count", XmlRpcValue(1), result, 5.0));
    EXPECT_EQ(result.asInt(), 1);
}

TEST(XmlRpcClient, TimesOutOnASilentServer) {
    ErrorLines errors;
    Socket::Handle listener = Socket::CreateTcp();
    ASSERT_TRUE(Socket::Bind(listener, Socket::kLoopback, 0));
    // Connections complete in the listen backlog without ever being accepted, so the client
    // connects and then hears nothing.
    ASSERT_TRUE(Socket::Listen(listener, 4));  // never accepted, never answered
    XmlRpcClient client("127.0.0.1", Socket::LocalPort(listener));
    XmlRpcValue result;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.execute("Anything", XmlRpcValue(1), result, 1.0));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The call must have waited about its 1 s limit; the upper bound leaves slack for a loaded
    // machine.
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 2.5);
    // A failed call leaves the result invalid.
    EXPECT_FALSE(result.valid());
    Socket::Close(listener);
}

TEST(XmlRpcClient, RefusedConnectionFailsTheCall) {
    ErrorLines errors;
    Socket::Handle s = Socket::CreateTcp();
    ASSERT_TRUE(Socket::Bind(s, Socket::kLoopback, 0));
    const int port = Socket::LocalPort(s);
    // Closing the bound socket leaves a port with nothing listening on it, so the connect is
    // refused.
    Socket::Close(s);
    XmlRpcClient client("127.0.0.1", port);
    XmlRpcValue result;
    EXPECT_FALSE(client.execute("Anything", XmlRpcValue(), result, 1.0));
    // The first word of the line may or may not be capitalised, and either form is accepted.
    EXPECT_TRUE(errors.Has("Could not connect to server (ERRO)") ||
                errors.Has("could not connect to server (ERRO)"));
    // The .invalid top-level name is reserved and never resolves, so this call fails at name
    // lookup.
    XmlRpcClient nameless("no-such-host.invalid", 80);
    EXPECT_FALSE(nameless.execute("Anything", XmlRpcValue(), result, 1.0));
}

// A peer that plays the server's part from a script: for each accepted connection, it reads a
// request and answers with the given text (or closes at once when the text is empty).
class ScriptedServer {
public:
    // The answers are used in order, one per accepted connection; the constructor returns already
    // listening, so clients may connect at once.
    explicit ScriptedServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
        listener_ = Socket::CreateTcp();
        Socket::Bind(listener_, Socket::kLoopback, 0);
        Socket::Listen(listener_, 8);
        port_ = Socket::LocalPort(listener_);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedServer() {
        // Shutting the listener down makes a blocked Accept return kInvalid, which ends Run, so
        // the join can return.
        Socket::Shutdown(listener_);
        thread_.join();
        Socket::Close(listener_);
    }
    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }

private:
    // The request is read only until "</methodCall>" appears, and its content is ignored. Each
    // connection is closed after its answer, so a client keeping the connection must reconnect for
    // its next call.
    void Run() {
        for (const std::string& answer : answers_) {
            Socket::Handle c = Socket::Accept(listener_);
            if (c == Socket::kInvalid) return;
            ++accepted_;
            if (!answer.empty()) {
                std::string got;
                char buffer[4096];
                while (got.find("</methodCall>") == std::string::npos) {
                    const long n = Socket::Recv(c, buffer, sizeof buffer);
                    if (n <= 0) break;
                    got.append(buffer, static_cast<std::size_t>(n));
                }
                // Sent in a single Send; the answers here are small.
                Socket::Send(c, answer.data(), answer.size());
            }
            Socket::Close(c);
        }
    }

    std::vector<std::string> answers_;
    Socket::Handle listener_;
    int port_;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// head carries the status line and any other headers. For example, Answer("HTTP/1.1 200 OK\r\n",
// "ab") ends with "Content-length: 2\r\n\r\nab".
std::string Answer(const std::string& head, const std::string& body) {
    return head + "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Answers 7, which the accepted cases check for.
const std::string kOkBody =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><i4>7</i4></value></param>"
    "</params></methodResponse>";

TEST(XmlRpcClient, ReadsAnswersOfEveryAcceptedShape) {
    struct Case {
        std::string answer;
        bool ok;
        const char* why;
    };
    // The client accepts header names in any case and bare line feeds. It refuses a missing or
    // zero length, a body shorter than promised (500 bytes promised, fewer sent before the close),
    // a non-200 status, a nil or empty result, and XML that is not a methodResponse.
    const Case cases[] = {
        {Answer("HTTP/1.1 200 OK\r\n", kOkBody), true, "plain"},
        {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: " + std::to_string(kOkBody.size()) + "\r\n\r\n" +
             kOkBody,
         true, "header name in capitals"},
        {"HTTP/1.0 200 OK\nContent-length: " + std::to_string(kOkBody.size()) + "\n\n" + kOkBody,
         true, "bare line feeds"},
        {"HTTP/1.1 200 OK\r\n\r\n" + kOkBody, false, "no length"},
        {Answer("HTTP/1.1 200 OK\r\n", "") + "", false, "length 0"},
        {"HTTP/1.1 200 OK\r\nContent-length: 500\r\n\r\n" + kOkBody, false, "cut body"},
        {Answer("HTTP/1.1 403 Forbidden\r\n", kOkBody), false, "HTTP error status"},
        {Answer("HTTP/1.1 200 OK\r\n",
                "<methodResponse><params><param><value><nil/></value>"
                "</param></params></methodResponse>"),
         false, "nil result"},
        {Answer("HTTP/1.1 200 OK\r\n", "<html>no</html>"), false, "not a methodResponse"},
        {Answer("HTTP/1.1 200 OK\r\n",
                "<methodResponse><params><param>\r\n</param></params>"
                "</methodResponse>"),
         false, "empty result"},
    };
    for (const Case& c : cases) {
        // Declared before peer, so it is destroyed after it and keeps every line logged during the
        // case.
        ErrorLines errors;
        ScriptedServer peer({c.answer});
        XmlRpcClient client("127.0.0.1", peer.port());
        XmlRpcValue result;
        EXPECT_EQ(client.execute("M", XmlRpcValue(), result, 5.0), c.ok) << c.why;
        if (c.ok) {
            EXPECT_EQ(result.asInt(), 7) << c.why;
        } else {
            EXPECT_FALSE(result.valid()) << c.why;
            // Every refused shape also logs at least one error line.
            EXPECT_GT(errors.Count(), 0u) << c.why;
        }
    }
}

// The scripted peer closes after the first answer, so the second call finds its kept connection
// dead and succeeds over a second one; exactly two accepts show it reconnected only once.
TEST(XmlRpcClient, ReconnectsOnceWhenAKeptConnectionWasClosed) {
    // First connection: one answer, then the peer closes. Second: one answer.
    ScriptedServer peer(
        {Answer("HTTP/1.1 200 OK\r\n", kOkBody), Answer("HTTP/1.1 200 OK\r\n", kOkBody)});
    XmlRpcClient client("127.0.0.1", peer.port());
    XmlRpcValue result;
    ASSERT_TRUE(client.execute("M", XmlRpcValue(), result, 5.0));
    ASSERT_TRUE(client.execute("M", XmlRpcValue(), result, 5.0));
    EXPECT_EQ(result.asInt(), 7);
    EXPECT_EQ(peer.accepted(), 2);
}

TEST(XmlRpcClient, PeerThatClosesWithoutAnsweringFailsTheCall) {
    ErrorLines errors;
    // Three empty entries let the peer accept up to three connections and close each of them
    // without answering.
    ScriptedServer peer({"", "", ""});
    XmlRpcClient client("127.0.0.1", peer.port());
    XmlRpcValue result;
    EXPECT_FALSE(client.execute("M", XmlRpcValue(), result, 5.0));
    EXPECT_TRUE(errors.Has("error while reading header"));
}

TEST(XmlRpcClient, DestroyingAClientClosesItsSocket) {
    ScriptedServer peer({Answer("HTTP/1.1 200 OK\r\n", kOkBody)});
    int fd = -1;
    {
        XmlRpcClient client("127.0.0.1", peer.port());
        XmlRpcValue result;
        ASSERT_TRUE(client.execute("M", XmlRpcValue(), result, 5.0));
        fd = client.getfd();
        ASSERT_GE(fd, 0);
    }
    // After the client's scope ends, the descriptor it used is closed, so F_GETFD on it fails with
    // -1.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// A client whose hook calls execute again from inside a call.
class ReentrantClient final : public XmlRpcClient {
public:
    using XmlRpcClient::XmlRpcClient;
    // Starts true, so only the inner execute running and returning false can make the check below
    // pass.
    bool inner = true;

protected:
    // Runs in the middle of the outer call. The nested execute is refused, and the outer request
    // is still written and answered.
    bool writeRequest() override {
        XmlRpcValue r;
        inner = execute("Inner", XmlRpcValue(), r, 1.0);
        return XmlRpcClient::writeRequest();
    }
};

TEST(XmlRpcClient, CallFromInsideACallIsRefused) {
    ScriptedServer peer({Answer("HTTP/1.1 200 OK\r\n", kOkBody)});
    ReentrantClient client("127.0.0.1", peer.port());
    XmlRpcValue result;
    EXPECT_TRUE(client.execute("M", XmlRpcValue(), result, 5.0));
    EXPECT_FALSE(client.inner);
}

TEST(XmlRpcClient, ValueTheWireCannotCarryFailsTheCallBeforeSending) {
    ErrorLines errors;
    ScriptedServer peer({});
    XmlRpcClient client("127.0.0.1", peer.port());
    XmlRpcValue result;
    // The control character 0x1B is not allowed in XML 1.0 text, so the call fails while building
    // the request.
    EXPECT_FALSE(client.execute("M", XmlRpcValue("esc\x1b"), result, 1.0));
    EXPECT_TRUE(errors.Has("character XML cannot carry"));
    // The peer was given no answers, and no connection was accepted for this call.
    EXPECT_EQ(peer.accepted(), 0);
}

TEST(XmlRpcServer, RefusedBindIsReportedAndLeavesNoSocket) {
    ErrorLines errors;
    // A listener without address reuse holds the port against the second server.
    Socket::Handle holder = Socket::CreateTcp();
    // The port stays held by a listener with no address reuse, so the second server's bind on it
    // is refused.
    ASSERT_TRUE(Socket::Bind(holder, Socket::kLoopback, 0));
    ASSERT_TRUE(Socket::Listen(holder, 1));
    XmlRpcServer second;
    EXPECT_FALSE(second.bindAndListen(Socket::LocalPort(holder)));
    EXPECT_TRUE(
        errors.Has("XmlRpcServer::bindAndListen: Could not bind to specified port (ERRO)."));
    // A failed bind leaves the server with no listening socket.
    EXPECT_EQ(second.getfd(), -1);
    Socket::Close(holder);
}

TEST(XmlRpcServer, MethodsOutlivingTheirServerAreForgottenNotDeleted) {
    auto server = std::make_unique<XmlRpcServer>();
    Echo echo(server.get());
    Count count(server.get());
    // Methods register under their exact name, so the lowercase lookup finds nothing.
    EXPECT_EQ(server->findMethod("Echo"), &echo);
    EXPECT_EQ(server->findMethod("echo"), nullptr);
    // The server goes first while its methods still live on the stack; it clears their link to
    // itself instead of deleting them, and they are destroyed later on their own.
    server.reset();
    EXPECT_EQ(echo.server(), nullptr);
}

TEST(XmlRpcServer, WorkWithNothingToDoReturnsAfterItsTimeOut) {
    XmlRpcServer server;
    ASSERT_TRUE(server.bindAndListen(0));
    const auto start = std::chrono::steady_clock::now();
    // With nothing connected, work returns only after its whole 0.2 s.
    server.work(0.2);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 0.19);
    EXPECT_LT(took, 2.0);
    server.exit();
    server.shutdown();
    // After shutdown there is no listening socket left.
    EXPECT_EQ(server.getfd(), -1);
}

TEST(XmlRpcServer, ListeningAgainReplacesTheListeningSocket) {
    ErrorLines errors;
    XmlRpcServer server;
    Count count(&server);
    ASSERT_TRUE(server.bindAndListen(0));
    const int first = server.getPort();
    // Listening again on port 0 takes a new port and replaces the first listener.
    ASSERT_TRUE(server.bindAndListen(0));
    const int second = server.getPort();
    ASSERT_NE(first, second);
    std::atomic<bool> stop{false};
    std::thread serving([&] {
        while (!stop.load())
            server.work(0.05);
    });
    XmlRpcClient client("127.0.0.1", second);
    XmlRpcValue result;
    EXPECT_TRUE(client.execute("Count", XmlRpcValue(1), result, 5.0));
    XmlRpcClient old("127.0.0.1", first);
    // Nothing listens on the first port any more, so this call fails within its 1 s.
    EXPECT_FALSE(old.execute("Count", XmlRpcValue(1), result, 1.0));
    stop.store(true);
    serving.join();
}

TEST(XmlRpcServer, InterruptEndsAnUnlimitedWaitFromAnotherThread) {
    ErrorLines errors;
    XmlRpcServer server;
    Count count(&server);
    ASSERT_TRUE(server.bindAndListen(0));
    // Asked before work runs: the next work ends at its first pass instead of waiting.
    server.interrupt();
    server.work(-1.0);

    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread serving([&] {
        server.work(-1.0);
        returned.set_value();
    });
    // Still serving while it waits without a limit.
    XmlRpcClient client("127.0.0.1", server.getPort());
    XmlRpcValue result;
    // Calls are served while work waits without a limit, and that work has not returned, as the
    // zero-time wait shows.
    EXPECT_TRUE(client.execute("Count", XmlRpcValue(1), result, 10.0));
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Called from the test thread while the serving thread is inside work; the 20 s bound turns a
    // hang into a failure.
    server.interrupt();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    serving.join();
    client.close();
    server.shutdown();
}
