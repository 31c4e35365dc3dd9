// The web console's HTTP server: pages and files, form variables, keep-alive and pipelining,
// and the bounds and refusals of everything a browser sends.

#include "Manager/Web/HttpServer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Manager/Web/HttpConnection.h"
#include "Platform/Socket.h"
#include "Platform/Thread.h"
#include "support/DebugCapture.h"
#include "support/LoopProbe.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

using platform::Socket;

namespace {

constexpr int kWaitMs = 10000;
// The tests' servers hold fewer places than the program's, so that filling them costs a few
// sockets; the rule is the same.
constexpr std::size_t kPlaces = 32;
constexpr std::size_t kShare = 8;

// The servers' clock: moved by the test, read by whichever thread polls.
class MovedClock {
public:
    HttpServer::Clock Clock() {
        return [this] { return now_.load(); };
    }
    void Move(double seconds) { now_.store(now_.load() + seconds); }

private:
    std::atomic<double> now_{0.0};
};

// The server on a thread of its own, polling until the test ends.
class Served {
public:
    explicit Served(HttpServer& server) : server_(server) {
        thread_.Start([this] {
            while (!stop_.load()) {
                server_.Poll(20);
                probe.Turn();
            }
        });
    }
    ~Served() {
        stop_.store(true);
        thread_.Join();
    }

    // The server's place table is its loop's own: read it through here.
    template <typename Question>
    auto Ask(Question question) -> decltype(question()) {
        return probe.Ask(question);
    }

private:
    LoopProbe probe;
    HttpServer& server_;
    std::atomic<bool> stop_{false};
    platform::Thread thread_;
};

// A raw client: sends bytes, reads until the peer closes or an answer is complete.
class Client {
public:
    // From the loopback address `from` ("" for the system's choice).
    explicit Client(std::uint16_t port, const std::string& from = "") {
        s_ = Socket::CreateTcp();
        if (!from.empty()) {
            EXPECT_TRUE(Socket::Bind(s_, from, 0));
        }
        EXPECT_EQ(Socket::Connect(s_, Socket::kLoopback, port), Socket::ConnectResult::kConnected);
        Socket::SetReceiveTimeout(s_, kWaitMs);
    }
    ~Client() { Socket::Close(s_); }
    bool Send(const std::string& bytes) {
        return Socket::Send(s_, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
    }
    // One answer: status line, headers and Content-Length bytes (none after a HEAD).
    std::string Answer(bool headOnly = false) {
        for (;;) {
            const std::size_t end = in_.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::size_t at = in_.find("Content-Length: ");
                const std::size_t length = !headOnly && at != std::string::npos && at < end
                                               ? std::stoul(in_.substr(at + 16))
                                               : 0;
                if (in_.size() >= end + 4 + length) {
                    std::string answer = in_.substr(0, end + 4 + length);
                    in_.erase(0, end + 4 + length);
                    return answer;
                }
            }
            char buffer[4096];
            const long n = Socket::Recv(s_, buffer, sizeof buffer);
            if (n <= 0) return std::string();
            in_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // True when the server has closed the connection (or reset it, closing before it read what
    // came) and sent nothing more.
    bool Closed() {
        char buffer[4096];
        if (!in_.empty()) return false;
        const long n = Socket::Recv(s_, buffer, sizeof buffer);
        return n == 0 || n == Socket::kFailed;
    }

private:
    Socket::Handle s_;
    std::string in_;
};

int StatusOf(const std::string& answer) {
    return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

std::string BodyOf(const std::string& answer) {
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

class HttpServerTest : public ::testing::Test {
protected:
    HttpServerTest() : server(HttpServer::Settings{kPlaces, kShare, clock.Clock()}) {}

    void SetUp() override {
        ASSERT_TRUE(server.Init(0, Socket::kLoopback));
        port = server.Port();
        server.Title("Test");
        std::filesystem::create_directories(dir.Dir() + "pages/img");
        std::ofstream(dir.Dir() + "pages/a.xsl") << "<xsl/>";
        std::ofstream(dir.Dir() + "pages/img/i.png") << "PNG";
        std::ofstream(dir.Dir() + "pages/help.html") << "<meta charset=\"utf-8\">";
        std::ofstream(dir.Dir() + "secret") << "outside";
        server.Directory(dir.Dir() + "pages");
        server.File("style.css", dir.Dir() + "pages/a.xsl");
        server.Handle("echo.xml", [](HttpServer& h, std::string& out) {
            const char* a = h.GetVar("a");
            const char* b = h.GetVar("b");
            const char* fa = h.GetFormVar("a");
            out += "<?xml version=\"1.0\"?><r a=\"" + std::string(a ? a : "(null)") + "\" b=\"" +
                   std::string(b ? b : "(null)") + "\" m=\"" + h.Request().method + "\"";
            if (fa != nullptr) out += " fa=\"" + std::string(fa) + "\"";
            out += "/>";
        });
        server.Handle("text.html", [](HttpServer& h, std::string& out) {
            const char* agent = h.GetHeader("user-agent");
            out += agent != nullptr ? agent : "none";
            h.SetHeader("Set-Cookie", "k=v");
            h.SetHeader("X-Bad", "a\r\nInjected: yes");
        });
        server.Handle("throws.xml",
                      [](HttpServer&, std::string&) { throw std::runtime_error("broken page"); });
    }

    TempDir dir;
    MovedClock clock;
    HttpServer server;
    std::uint16_t port = 0;
};

TEST_F(HttpServerTest, PagesAndFilesWithTheirTypes) {
    Served served(server);
    Client c(port);
    ASSERT_TRUE(c.Send("GET /echo.xml?a=1+2&b=%C1%26x HTTP/1.1\r\nHost: h\r\n\r\n"));
    std::string answer = c.Answer();
    EXPECT_EQ(StatusOf(answer), 200);
    EXPECT_NE(answer.find("Content-Type: text/xml\r\n"), std::string::npos);
    EXPECT_NE(answer.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(answer.find("X-Frame-Options: DENY\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(answer), "<?xml version=\"1.0\"?><r a=\"1 2\" b=\"\xC1&x\" m=\"GET\"/>");

    // A posted form adds its variables after those of the query string.
    const std::string form = "b=posted&a=late";
    ASSERT_TRUE(
        c.Send("POST /echo.xml?a=first HTTP/1.1\r\nHost: h\r\nContent-Type: "
               "application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(form.size()) + "\r\n\r\n" + form));
    EXPECT_NE(c.Answer().find("a=\"first\" b=\"posted\" m=\"POST\" fa=\"late\""),
              std::string::npos);

    ASSERT_TRUE(c.Send("GET /text.html HTTP/1.1\r\nUser-Agent: tester\r\n\r\n"));
    answer = c.Answer();
    EXPECT_NE(answer.find("Content-Type: text/html; charset=ISO-8859-1\r\n"), std::string::npos);
    EXPECT_NE(answer.find("Set-Cookie: k=v\r\n"), std::string::npos);
    EXPECT_EQ(answer.find("Injected"), std::string::npos) << "no header splitting";
    EXPECT_EQ(BodyOf(answer), "tester");

    const struct {
        const char* path;
        int status;
        const char* type;
        const char* body;
    } files[] = {
        {"/style.css", 200, "text/css", "<xsl/>"},  // registered
        {"/a.xsl", 200, "text/xsl", "<xsl/>"},      // found in the directory
        {"/img/i.png", 200, "image/png", "PNG"},
        {"/missing.xsl", 404, nullptr, nullptr},
        {"/help.html", 200, "text/html", "<meta charset=\"utf-8\">"},  // names its own charset
        {"/../secret", 404, nullptr, nullptr},
        {"/img/../../secret", 404, nullptr, nullptr},
        {"/%2e%2e/secret", 404, nullptr, nullptr},
        {"/img", 404, nullptr, nullptr},
        {"//etc/passwd", 404, nullptr, nullptr},
    };
    for (const auto& f : files) {
        Client each(port);
        ASSERT_TRUE(each.Send(std::string("GET ") + f.path + " HTTP/1.1\r\n\r\n"));
        answer = each.Answer();
        EXPECT_EQ(StatusOf(answer), f.status) << f.path;
        if (f.type != nullptr) {
            EXPECT_NE(answer.find(std::string("Content-Type: ") + f.type + "\r\n"),
                      std::string::npos)
                << f.path;
            EXPECT_EQ(BodyOf(answer), f.body) << f.path;
        }
    }
    EXPECT_EQ(answer.find("outside"), std::string::npos);
}

TEST_F(HttpServerTest, KeepsConnectionsAndAnswersPipelinedRequestsInOrder) {
    Served served(server);
    Client c(port);
    ASSERT_TRUE(
        c.Send("GET /echo.xml?a=1 HTTP/1.1\r\n\r\nGET /echo.xml?a=2 HTTP/1.1\r\n\r\n"
               "GET /echo.xml?a=3 HTTP/1.1\r\nConnection: close\r\n\r\n"));
    EXPECT_NE(c.Answer().find("a=\"1\""), std::string::npos);
    EXPECT_NE(c.Answer().find("a=\"2\""), std::string::npos);
    const std::string last = c.Answer();
    EXPECT_NE(last.find("a=\"3\""), std::string::npos);
    EXPECT_NE(last.find("Connection: close\r\n"), std::string::npos);
    EXPECT_TRUE(c.Closed());

    // HEAD: the header of the answer, with its length, and no body.
    Client head(port);
    ASSERT_TRUE(head.Send("HEAD /echo.xml HTTP/1.1\r\nConnection: close\r\n\r\n"));
    const std::string answer = head.Answer(true);
    EXPECT_EQ(StatusOf(answer), 200);
    EXPECT_NE(answer.find("Content-Length: "), std::string::npos);
    EXPECT_TRUE(head.Closed()) << "and nothing after it";

    Client old(port);
    ASSERT_TRUE(old.Send("GET /echo.xml HTTP/1.0\r\n\r\n"));
    EXPECT_NE(old.Answer().find("Connection: close\r\n"), std::string::npos);
    EXPECT_TRUE(old.Closed());
}

TEST_F(HttpServerTest, RefusesWhatBreaksTheRulesAndGoesOn) {
    Served served(server);
    const std::string huge(HttpConnection::kMaxHeaderBytes, 'x');
    const struct {
        std::string request;
        int status;
    } cases[] = {
        {"GARBAGE\r\n\r\n", 400},
        {"GET /echo.xml\r\n\r\n", 400},
        {"GET /echo.xml HTTP/2.0\r\n\r\n", 505},
        {"DELETE /echo.xml HTTP/1.1\r\n\r\n", 405},
        {"GET echo.xml HTTP/1.1\r\n\r\n", 400},
        {"GET /a%zz HTTP/1.1\r\n\r\n", 400},
        {"GET /a%00b HTTP/1.1\r\n\r\n", 400},
        {"GET /echo.xml HTTP/1.1\r\nX: " + huge + "\r\n\r\n", 431},
        {"GET /echo.xml HTTP/1.1\r\n" + huge, 431},
        {"POST /echo.xml HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", 413},
        {"POST /echo.xml HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 413},
        {"POST /echo.xml HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST /echo.xml HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        {"POST /echo.xml HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        {"GET /echo.xml HTTP/1.1\r\nBad Header: x\r\n\r\n", 400},
        {"GET /echo.xml HTTP/1.1\r\nX: a\r\n folded\r\n\r\n", 400},
        {"POST /a.xsl HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
        {"GET /throws.xml HTTP/1.1\r\n\r\n", 500},
    };
    for (const auto& c : cases) {
        Client client(port);
        ASSERT_TRUE(client.Send(c.request));
        const std::string answer = client.Answer();
        EXPECT_EQ(StatusOf(answer), c.status) << c.request.substr(0, 60);
        EXPECT_TRUE(client.Closed()) << c.request.substr(0, 60);
    }
    std::string headers;
    for (std::size_t i = 0; i <= HttpConnection::kMaxHeaders; ++i)
        headers += "X" + std::to_string(i) + ": v\r\n";
    Client many(port);
    ASSERT_TRUE(many.Send("GET /echo.xml HTTP/1.1\r\n" + headers + "\r\n"));
    EXPECT_EQ(StatusOf(many.Answer()), 431);

    Client after(port);
    ASSERT_TRUE(after.Send("GET /echo.xml?a=ok HTTP/1.1\r\n\r\n"));
    EXPECT_NE(after.Answer().find("a=\"ok\""), std::string::npos);
}

TEST_F(HttpServerTest, ABurstOfOneAddressWithinTheTotalIsServedWhole) {
    Served served(server);
    std::vector<std::unique_ptr<Client>> burst;
    for (std::size_t i = 0; i < kPlaces - 2; ++i)
        burst.push_back(std::make_unique<Client>(port, "127.0.0.2"));
    for (std::size_t i = 0; i < burst.size(); ++i) {
        ASSERT_TRUE(burst[i]->Send("GET /echo.xml?a=" + std::to_string(i) + " HTTP/1.1\r\n\r\n"));
        EXPECT_NE(burst[i]->Answer().find("a=\"" + std::to_string(i) + "\""), std::string::npos)
            << i;
    }
}

// When every place is held, a newcomer takes the place of the oldest waiting connection of the
// address holding the most: connections that never sent a request, and kept-alive ones between
// their requests, alike.
TEST_F(HttpServerTest, WaitingConnectionsGiveTheirPlacesToANewcomer) {
    const struct Case {
        const char* why;
        int addresses;   // 127.0.0.2 on, each holding kPlaces / addresses
        bool askedOnce;  // each has been answered once and is kept alive
    } cases[] = {
        {"many addresses hold connections that never sent a request", 4, false},
        {"one address holds kept-alive connections between their requests", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MovedClock clock;  // standing: no connection runs out of time
        HttpServer fresh(HttpServer::Settings{kPlaces, kShare, clock.Clock()});
        ASSERT_TRUE(fresh.Init(0, Socket::kLoopback));
        fresh.Handle("echo.xml", [](HttpServer&, std::string& out) { out = "<e/>"; });
        Served served(fresh);
        std::vector<std::unique_ptr<Client>> held;
        for (int a = 0; a < c.addresses; ++a) {
            for (std::size_t i = 0; i < kPlaces / c.addresses; ++i) {
                held.push_back(
                    std::make_unique<Client>(fresh.Port(), "127.0.0." + std::to_string(2 + a)));
                if (!c.askedOnce) continue;
                ASSERT_TRUE(held.back()->Send("GET /echo.xml HTTP/1.1\r\n\r\n"));
                ASSERT_EQ(StatusOf(held.back()->Answer()), 200);
            }
        }
        Client late(fresh.Port(), "127.0.0.100");
        ASSERT_TRUE(late.Send("GET /echo.xml HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(StatusOf(late.Answer()), 200);
        EXPECT_TRUE(held[0]->Closed());
    }
}

// A request must come within its times: its first byte soon after the opening, then whole
// within a time that grows with the bytes come, up to a bound. The server's times are shortened
// (the rule is the same) and its clock is the test's; each case is one connection from its
// opening, the server polled by the test between the clock's moves and the bytes.
TEST(HttpServerTimes, ARequestPastItsTimeIsClosedWithoutAnAnswer) {
    HttpLimits limits;
    limits.idleSeconds = 1.0;
    limits.requestSeconds = 2.0;
    limits.maxRequestSeconds = 3.5;
    limits.minBytesPerSecond = 40.0;  // each 40 bytes come give 1 s more, up to the bound
    const std::string whole = "GET /echo.xml?a=1 HTTP/1.1\r\n\r\n";
    // 121 bytes.
    const std::string padded =
        "GET /echo.xml?a=1 HTTP/1.1\r\nX-Pad: " + std::string(80, 'p') + "\r\n\r\n";
    const struct Case {
        const char* why;
        std::vector<std::pair<double, std::string>> sends;  // (seconds after the last, bytes)
        bool answered;
    } cases[] = {
        {"nothing within the idle time", {{1.01, whole}}, false},
        {"the first byte within the idle time, the rest at once", {{0.99, whole}}, true},
        {"a whole head, then its body in parts",
         {{0.0, "POST /echo.xml HTTP/1.1\r\nContent-Length: 4\r\n\r\na"}, {0.5, "="}, {0.5, "bc"}},
         true},
        {"begun, then whole within the request time (2 s, and 7 bytes' 0.175 s)",
         {{0.0, "GET /ec"}, {2.17, whole.substr(7)}},
         true},
        {"begun, and not whole within the request time",
         {{0.0, "GET /ec"}, {2.18, whole.substr(7)}},
         false},
        {"bytes come buy time: 41 give 3.025 s in all",
         {{0.0, padded.substr(0, 41)}, {3.02, padded.substr(41)}},
         true},
        {"and no more", {{0.0, padded.substr(0, 41)}, {3.03, padded.substr(41)}}, false},
        {"never past the bound, however many bytes come (without it 4.275 s)",
         {{0.0, padded.substr(0, 41)},
          {1.0, padded.substr(41, 10)},
          {0.9, padded.substr(51, 40)},
          {1.61, padded.substr(91)}},
         false},
        {"and within the bound, whole",
         {{0.0, padded.substr(0, 41)},
          {1.0, padded.substr(41, 10)},
          {0.9, padded.substr(51, 40)},
          {1.59, padded.substr(91)}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MovedClock clock;
        HttpServer server(HttpServer::Settings{kPlaces, kShare, clock.Clock()});
        ASSERT_TRUE(server.Init(0, Socket::kLoopback));
        server.Handle("echo.xml", [](HttpServer&, std::string& out) { out = "<e/>"; });
        server.SetLimits(limits);
        Client client(server.Port());
        const auto polled = [&server](auto done) {
            for (int i = 0; i < kWaitMs / 10 && !done(); ++i)
                server.Poll(10);
            return done();
        };
        ASSERT_TRUE(polled([&server] { return server.ConnectionCount() == 1; }));
        bool sent = true;
        for (const auto& [pause, bytes] : c.sends) {
            // The time passes (a connection past it is closed now), then the bytes come and are
            // read (and a whole request answered).
            clock.Move(pause);
            server.Poll(0);
            const bool open = server.ConnectionCount() == 1;
            sent = client.Send(bytes) && sent;
            if (open) server.Poll(kWaitMs);
        }
        if (c.answered) {
            EXPECT_TRUE(sent);
            EXPECT_EQ(StatusOf(client.Answer()), 200);
        } else {
            EXPECT_EQ(server.ConnectionCount(), 0u);
            EXPECT_TRUE(client.Closed());
        }
    }
}

// Requests in progress give way as waiting connections do: with every place held by connections
// dripping their requests, a newcomer is served, and the one whose request has been in progress
// longest is the one closed.
TEST_F(HttpServerTest, DrippingRequestsGiveTheirPlacesToANewcomer) {
    Served served(server);
    std::vector<std::unique_ptr<Client>> drips;
    for (std::size_t i = 0; i < kPlaces; ++i) {
        drips.push_back(std::make_unique<Client>(port, "127.0.0." + std::to_string(2 + i % 4)));
        ASSERT_TRUE(drips.back()->Send("POST /echo.xml HTTP/1.1\r\nContent-Length: 100\r\n\r\n"));
    }
    // The oldest drips on: its request is in progress, not waiting.
    ASSERT_TRUE(drips[0]->Send("a"));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Client late(port, "127.0.0.100");
        ASSERT_TRUE(late.Send("GET /echo.xml HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(StatusOf(late.Answer()), 200);
    }
    EXPECT_TRUE(drips[0]->Closed());
}

// An address in good standing goes last: whatever strangers open from many addresses (silent
// holders, drippers, guessers answered and kept alive), the administrator's kept-alive
// connection is never closed for them, its new connection gets a place, and the strangers churn
// their own places; one of them still gets in. Without the rule, the administrator's connection,
// as old as any and of an address holding no more, was the first to go.
TEST(HttpServerPlaces, AKnownAddressKeepsItsPlacesWhateverStrangersOpen) {
    constexpr std::size_t kFew = 16;
    const std::string login = "POST /login.html HTTP/1.1\r\nContent-Length: 13\r\n\r\n";
    const struct Case {
        const char* why;
        int addresses;     // 127.0.0.10 on
        int each;          // connections of each address
        std::string send;  // by each connection ("": nothing)
        bool answered;     // and it has its answer
    } cases[] = {
        {"holders: 40 addresses, one silent connection each", 40, 1, "", false},
        {"holders: 8 addresses, 6 silent connections each", 8, 6, "", false},
        {"drippers: a login form begun, never whole", 40, 1, login + "Pass", false},
        {"guessers: wrong passwords answered, kept alive", 40, 1, login + "Password=0000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MovedClock clock;
        HttpServer server(HttpServer::Settings{kFew, 4, clock.Clock()});
        ASSERT_TRUE(server.Init(0, Socket::kLoopback));
        server.Handle("login.html", [](HttpServer&, std::string& out) { out = "<form/>"; });
        server.SetKnown([](const std::string& address) { return address == "127.0.0.1"; });
        const std::uint16_t port = server.Port();
        Served served(server);

        Client admin(port, "127.0.0.1");
        ASSERT_TRUE(admin.Send("GET /login.html HTTP/1.1\r\n\r\n"));
        ASSERT_EQ(StatusOf(admin.Answer()), 200);
        std::vector<std::unique_ptr<Client>> strangers;
        for (int i = 0; i < c.addresses * c.each; ++i) {
            strangers.push_back(
                std::make_unique<Client>(port, "127.0.0." + std::to_string(10 + i % c.addresses)));
            if (!c.send.empty()) {
                ASSERT_TRUE(strangers.back()->Send(c.send));
            }
            if (c.answered) {
                ASSERT_EQ(StatusOf(strangers.back()->Answer()), 200) << i;
            }
            // Taken in one by one: the places' order is the order of opening.
            ASSERT_TRUE(WaitUntil([&] {
                return served.Ask([&] { return Admitted(server.Places()); }) ==
                       strangers.size() + 1;
            }));
        }
        EXPECT_EQ(served.Ask([&] { return server.Places().Count(); }), kFew);
        EXPECT_GE(served.Ask([&] { return server.Places().Evicted(); }),
                  strangers.size() + 1 - kFew);

        Client again(port, "127.0.0.1");
        ASSERT_TRUE(again.Send("GET /login.html HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(StatusOf(again.Answer()), 200);
        ASSERT_TRUE(admin.Send("GET /login.html HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(StatusOf(admin.Answer()), 200) << "the kept-alive connection was closed";
        Client stranger(port, "127.0.0.99");
        ASSERT_TRUE(stranger.Send("GET /login.html HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(StatusOf(stranger.Answer()), 200);
        EXPECT_EQ(served.Ask([&] { return server.Places().CountOf("127.0.0.1"); }), 2u);
    }
}

// A known peer's place goes only to a known newcomer: with every place held by known addresses a
// stranger is closed at once, and a known newcomer past its address's share takes that
// address's oldest, with a line of its own.
TEST(HttpServerPlaces, AKnownPlaceGoesOnlyToAKnownNewcomer) {
    DebugCapture capture;
    MovedClock clock;  // standing: no connection runs out of time
    HttpServer server(HttpServer::Settings{4, 2, clock.Clock()});
    ASSERT_TRUE(server.Init(0, Socket::kLoopback));
    server.Handle("a.html", [](HttpServer&, std::string& out) { out = "a"; });
    server.SetKnown([](const std::string& a) { return a == "127.0.0.1" || a == "127.0.0.2"; });
    Served served(server);
    std::vector<std::unique_ptr<Client>> known;
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.1", "127.0.0.2"}) {
        known.push_back(std::make_unique<Client>(server.Port(), address));
        ASSERT_TRUE(known.back()->Send("GET /a.html HTTP/1.1\r\n\r\n"));
        ASSERT_EQ(StatusOf(known.back()->Answer()), 200);
    }
    Client stranger(server.Port(), "127.0.0.50");
    EXPECT_TRUE(stranger.Closed());
    EXPECT_TRUE(capture.WaitFor("WebServer: conexão de 127.0.0.50 recusada",
                                std::chrono::milliseconds(kWaitMs)));

    Client third(server.Port(), "127.0.0.1");
    ASSERT_TRUE(third.Send("GET /a.html HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(StatusOf(third.Answer()), 200);
    EXPECT_TRUE(known[0]->Closed()) << "127.0.0.1's oldest";
    EXPECT_TRUE(
        capture.WaitFor("conexão sem login mais antiga de 127.0.0.1 fechada para uma nova "
                        "do mesmo endereço",
                        std::chrono::milliseconds(kWaitMs)));
    for (std::size_t i = 1; i < known.size(); ++i) {
        ASSERT_TRUE(known[i]->Send("GET /a.html HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(StatusOf(known[i]->Answer()), 200) << i;
    }
}

// An accept that fails (the process out of descriptors) pauses accepting for a moment, with a
// line, instead of waking every poll at once; then the waiting browser is taken in and served.
TEST(HttpServerPlaces, AFailedAcceptPausesAcceptingForAMoment) {
    DebugCapture capture;
    MovedClock clock;
    HttpServer server(HttpServer::Settings{kPlaces, kShare, clock.Clock()});
    ASSERT_TRUE(server.Init(0, Socket::kLoopback));
    server.Handle("a.html", [](HttpServer&, std::string& out) { out = "a"; });
    Client browser(server.Port());
    ASSERT_TRUE(browser.Send("GET /a.html HTTP/1.1\r\n\r\n"));
    {
        // No descriptor left below the limit: the lowest free one is the limit.
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        const int lowest = ::dup(0);
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit none = saved;
        none.rlim_cur = static_cast<rlim_t>(lowest);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
        server.Poll(kWaitMs);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);
    EXPECT_TRUE(capture.Contains("WebServer: conexão não aceita"));
    // Paused: the listener is not looked at while the clock stands.
    server.Poll(0);
    EXPECT_EQ(server.ConnectionCount(), 0u);
    clock.Move(HttpServer::kAcceptPauseSeconds);
    for (int i = 0; i < 10 && server.ConnectionCount() == 0; ++i)
        server.Poll(kWaitMs);
    ASSERT_EQ(server.ConnectionCount(), 1u);
    server.Poll(kWaitMs);
    EXPECT_EQ(StatusOf(browser.Answer()), 200);
}

}  // namespace

TEST_F(HttpServerTest, UnlimitedWaitEndsForABrowserOrTheWakeEvent) {
    platform::WakeEvent wake;
    server.SetWake(&wake);
    std::atomic<int> polls{0};
    std::atomic<bool> stop{false};
    platform::Thread serving;
    serving.Start([&] {
        while (!stop.load()) {
            server.Poll(-1);
            polls.fetch_add(1);
        }
    });
    {
        // A browser wakes it; its kept connection then bounds the wait by its own time-out.
        Client c(port);
        ASSERT_TRUE(c.Send("GET /echo.xml?a=1 HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(StatusOf(c.Answer()), 200);
    }
    stop.store(true);
    wake.Signal();
    // Joined only once the wake has ended the wait (a failing wait leaves this test hanging
    // until ctest's time-out, which reports it).
    serving.Join();
    EXPECT_GE(polls.load(), 1);
}
