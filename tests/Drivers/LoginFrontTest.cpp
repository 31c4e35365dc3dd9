// The login front on its own clock, with a login protocol of lines: "ok" is accepted, "bad" is
// refused and closed, any other line is answered "?" and the connection goes on. Real loopback
// sockets carry the bytes; the addresses are the test's labels (an address whose label starts
// with 'k' is in good standing), so that many addresses cost no configuration.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Drivers/Io/Eth/LoginFront.h"
#include "Platform/Socket.h"
#include "Util/LogLimiter.h"
#include "support/DebugCapture.h"

namespace {

using platform::Socket;
using Step = LoginFront::Step;

class LineLogin : public LoginFront::Protocol {
public:
    struct Accepted {
        std::string address;
        std::string rest;  // what came after the login line
    };

    const char* FrontName() const override { return "Teste"; }
    bool Known(const std::string& address) override { return address[0] == 'k'; }
    Step Read(LoginFront::Connection& c) override {
        const auto& bytes = c.Bytes();
        const auto end = std::find(bytes.begin(), bytes.end(), '\n');
        if (end == bytes.end()) return Step::kMore;
        const std::string line(bytes.begin(), end);
        c.Take(static_cast<std::size_t>(end - bytes.begin()) + 1);
        if (line == "ok") return Step::kAccept;
        if (line == "bad") {
            c.Reply(Bytes("no\n"));
            return Step::kClose;
        }
        c.Reply(Bytes("?\n"));
        return Step::kAnswered;
    }
    void Accept(LoginFront::Handle socket, LoginFront::Connection& c) override {
        const std::vector<std::uint8_t> rest = c.TakeAll();
        accepted.push_back({c.Address(), std::string(rest.begin(), rest.end())});
        Socket::Close(socket);
    }
    static std::vector<std::uint8_t> Bytes(const std::string& text) {
        return {text.begin(), text.end()};
    }
    bool AcceptedFrom(const std::string& address) const {
        return std::any_of(accepted.begin(), accepted.end(),
                           [&](const Accepted& a) { return a.address == address; });
    }

    std::vector<Accepted> accepted;
};

// The test's end of a connection in the front.
class Peer {
public:
    explicit Peer(Socket::Handle s) : s_(s) {}
    ~Peer() { Socket::Close(s_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Send(const std::string& text) {
        return Socket::Send(s_, text.data(), text.size()) == static_cast<long>(text.size());
    }
    // What has arrived, without waiting; `closed` once the front has closed its end.
    std::string Take() {
        std::string got;
        char b[512];
        for (;;) {
            const long r = Socket::Recv(s_, b, sizeof b);
            if (r > 0) {
                got.append(b, static_cast<std::size_t>(r));
                continue;
            }
            if (r == 0 || r == Socket::kFailed) closed = true;
            return got;
        }
    }
    bool closed = false;

private:
    Socket::Handle s_;
};

// A front on a clock the test moves, a listener its connections come through, and the peers.
class World {
public:
    explicit World(std::size_t perAddress = 4, std::size_t total = 32)
        : front(protocol, [&] {
              LoginFront::Settings settings;
              settings.perAddress = perAddress;
              settings.total = total;
              settings.clock = [this] { return now; };
              return settings;
          }()) {
        listener_ = Socket::CreateTcp();
        Socket::SetReuseAddress(listener_);
        EXPECT_TRUE(Socket::Bind(listener_, Socket::kLoopback, 0));
        EXPECT_TRUE(Socket::Listen(listener_, 1024));
        port_ = Socket::LocalPort(listener_);
    }
    ~World() {
        front.CloseAll();
        Socket::Close(listener_);
    }

    // A connection of `address` that the front has admitted (or closed at once).
    std::unique_ptr<Peer> Open(const std::string& address) {
        Socket::Handle client = Socket::CreateTcp();
        EXPECT_EQ(Socket::Connect(client, Socket::kLoopback, port_),
                  Socket::ConnectResult::kConnected);
        Socket::SetNonBlocking(client, true);
        const Socket::Handle accepted = Socket::Accept(listener_, true);
        EXPECT_NE(accepted, Socket::kInvalid);
        front.Add(accepted, address);
        return std::make_unique<Peer>(client);
    }
    // Serves the front until `done` holds (real time bounds only the sockets' delivery).
    bool Serve(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            front.Poll(1);
        }
        return true;
    }
    // Serves what has arrived and what is due, without waiting.
    void Turns(int turns = 3) {
        for (int i = 0; i < turns; ++i)
            front.Poll(0);
    }
    // Moves the clock, and serves what is due.
    void Advance(double seconds) {
        now += seconds;
        Turns();
    }

    double now = 1000.0;
    LineLogin protocol;
    LoginFront front;

private:
    Socket::Handle listener_ = Socket::kInvalid;
    std::uint16_t port_ = 0;
};

std::string Address(const char* prefix, int i) {
    return std::string(prefix) + std::to_string(i);
}

// What the strangers do, a round each tenth of a second of the front's clock.
enum class Attack { kChurn, kHold, kDrip, kGuess };

// Connections of the attacking addresses, opened again as soon as the front closes them.
class Attackers {
public:
    Attackers(World& world, Attack attack, int addresses, int perAddress)
        : world_(world), attack_(attack), addresses_(addresses), perAddress_(perAddress) {}

    void Round() {
        for (int a = 0; a < addresses_; ++a) {
            auto& mine = peers_[Address("10.0.0.", a)];
            for (auto& p : mine) {
                p->Take();
                if (p->closed) ++closed;
            }
            mine.erase(
                std::remove_if(mine.begin(), mine.end(), [](const auto& p) { return p->closed; }),
                mine.end());
            switch (attack_) {
                case Attack::kChurn:
                    // Open and gone before the front reads it.
                    for (int k = 0; k < perAddress_; ++k)
                        world_.Open(Address("10.0.0.", a));
                    break;
                case Attack::kHold:
                case Attack::kDrip:
                    while (static_cast<int>(mine.size()) < 2 * perAddress_)
                        mine.push_back(world_.Open(Address("10.0.0.", a)));
                    if (attack_ == Attack::kDrip) {
                        for (auto& p : mine)
                            p->Send("x");
                    }
                    break;
                case Attack::kGuess:
                    while (static_cast<int>(mine.size()) < 1) {
                        mine.push_back(world_.Open(Address("10.0.0.", a)));
                        mine.back()->Send("bad\n");
                    }
                    break;
            }
        }
        world_.Advance(0.1);
        max = std::max(max, world_.front.Count());
    }

    int closed = 0;
    std::size_t max = 0;

private:
    World& world_;
    Attack attack_;
    int addresses_;
    int perAddress_;
    std::map<std::string, std::vector<std::unique_ptr<Peer>>> peers_;
};

TEST(LoginFront, AKnownClientThatLogsInLateGetsInBesideEveryAttack) {
    const struct Case {
        const char* why;
        Attack attack;
        int addresses;
        int perAddress;
    } cases[] = {
        {"churn: connections closed as soon as opened", Attack::kChurn, 10, 10},
        {"holders: silent connections past every share and the total", Attack::kHold, 12, 4},
        {"drippers: a byte a round, never a whole login", Attack::kDrip, 12, 4},
        {"guessers: wrong logins, connecting again once refused", Attack::kGuess, 60, 1},
    };
    DebugCapture quiet;  // the strangers' lines
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        World w(4, 32);
        Attackers attackers(w, c.attack, c.addresses, c.perAddress);
        for (int round = 0; round < 5; ++round)
            attackers.Round();
        // The known client connects, and sends its login 0.4 s later, a round at a time.
        auto known = w.Open("k1");
        for (int round = 0; round < 4; ++round)
            attackers.Round();
        ASSERT_TRUE(known->Send("ok\nafter"));
        // A stranger that logs in at once gets in too.
        auto stranger = w.Open("s1");
        ASSERT_TRUE(stranger->Send("ok\n"));
        ASSERT_TRUE(w.Serve(
            [&] { return w.protocol.AcceptedFrom("k1") && w.protocol.AcceptedFrom("s1"); }));
        for (int round = 0; round < 5; ++round)
            attackers.Round();
        EXPECT_EQ(w.protocol.accepted.size(), 2u);
        EXPECT_EQ(w.protocol.accepted.front().address, "k1");
        EXPECT_EQ(w.protocol.accepted.front().rest, "after");
        EXPECT_LE(attackers.max, 32u);
        if (c.attack == Attack::kHold || c.attack == Attack::kDrip) {
            // The strangers churned their own places.
            EXPECT_GT(attackers.closed, 0);
            EXPECT_GT(w.front.Places().Evicted(), 0u);
        }
    }
}

TEST(LoginFront, AConnectionIsClosedWhenItMissesOneOfItsTimes) {
    const struct Case {
        const char* why;
        std::vector<std::pair<double, std::string>> steps;  // (seconds later, bytes sent)
        double closedAfter;  // seconds from the accept; 0: still open at the end
        const char* line;
    } cases[] = {
        {"says nothing: closed when its first byte is late", {}, 5.0, "sem login em 5000 ms"},
        {"begins and never ends its login",
         {{1.0, "o"}},
         11.0,
         "com o login incompleto em 10000 ms"},
        {"a frame answered gives the next one its own time",
         {{4.0, "what\n"}, {4.0, "again\n"}},
         13.0,
         "sem login em 5000 ms"},
        {"logs in within its times", {{4.9, "o"}, {9.5, "k\n"}}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case's lines are new to the log.
        LogLimiter::SetSharedClock(nullptr);
        DebugCapture capture;
        World w;
        auto peer = w.Open("k1");
        double at = 0;
        for (const auto& [later, bytes] : c.steps) {
            // Just before each step the connection is still there.
            w.Advance(later - 0.01);
            EXPECT_EQ(w.front.Count(), 1u) << at + later;
            w.Advance(0.01);
            at += later;
            ASSERT_TRUE(peer->Send(bytes));
            w.Turns();
        }
        if (c.closedAfter == 0) {
            ASSERT_TRUE(w.Serve([&] { return w.protocol.AcceptedFrom("k1"); }));
            continue;
        }
        w.Advance(c.closedAfter - at - 0.01);
        EXPECT_EQ(w.front.Count(), 1u);
        w.Advance(0.02);
        EXPECT_EQ(w.front.Count(), 0u);
        ASSERT_TRUE(w.Serve([&] { return peer->Take(), peer->closed; }));
        // A known address's line is written whatever strangers' lines of its kind were counted.
        EXPECT_TRUE(capture.Contains(std::string("Teste: conexão de k1 ") + c.line))
            << ::testing::PrintToString(capture.Lines());
    }
}

TEST(LoginFront, AKnownPeersCloseIsWrittenWhateverStrangersFlood) {
    LogLimiter::SetSharedClock(nullptr);
    DebugCapture capture;
    World w(0, 0);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 3 * static_cast<int>(LogLimiter::kLinesPerCause); ++i)
        peers.push_back(w.Open(Address("10.0.1.", i)));
    peers.push_back(w.Open("k1"));
    w.Advance(LoginFront::Limits::kBeginSeconds + 0.01);
    EXPECT_EQ(w.front.Count(), 0u);
    std::size_t strangers = 0;
    for (const std::string& line : capture.PrintedLines())
        strangers += line.find("Teste: conexão de 10.0.1.") != std::string::npos ? 1 : 0;
    EXPECT_LE(strangers, LogLimiter::kLinesPerCause);
    EXPECT_TRUE(capture.Contains("Teste: conexão de k1 sem login em 5000 ms, encerrada"));
}

TEST(LoginFront, ARefusalIsAnsweredBeforeTheClose) {
    World w;
    auto peer = w.Open("a");
    ASSERT_TRUE(peer->Send("hello\nbad\nok\n"));
    std::string got;
    ASSERT_TRUE(w.Serve([&] {
        got += peer->Take();
        return peer->closed;
    }));
    // Each line answered in turn, the connection closed at the refusal: nothing after it read.
    EXPECT_EQ(got, "?\nno\n");
    EXPECT_TRUE(w.protocol.accepted.empty());
    EXPECT_EQ(w.front.Count(), 0u);
}

TEST(LoginFront, AStrangerFindingEveryPlaceKnownIsClosedAtOnceAndTheKnownStay) {
    DebugCapture capture;
    World w(0, 4);
    std::vector<std::unique_ptr<Peer>> known;
    for (int i = 0; i < 4; ++i)
        known.push_back(w.Open(Address("k", i)));
    auto stranger = w.Open("a");
    ASSERT_TRUE(w.Serve([&] { return stranger->Take(), stranger->closed; }));
    EXPECT_EQ(w.front.Count(), 4u);
    EXPECT_TRUE(capture.Contains("todas de endereços conhecidos"));
    // A known newcomer takes the place of the oldest known one.
    auto newcomer = w.Open("k9");
    ASSERT_TRUE(w.Serve([&] { return known[0]->Take(), known[0]->closed; }));
    EXPECT_EQ(w.front.Count(), 4u);
    EXPECT_EQ(w.front.ClosedForNewcomers(), 2u);
}

TEST(LoginFront, ShedGivesAStrangersDescriptorAndNeverAKnownOnes) {
    World w;
    auto known = w.Open("k1");
    auto stranger = w.Open("a");
    EXPECT_TRUE(w.front.Shed());
    EXPECT_FALSE(w.front.Shed());
    ASSERT_TRUE(w.Serve([&] { return stranger->Take(), stranger->closed; }));
    known->Take();
    EXPECT_FALSE(known->closed);
    EXPECT_EQ(w.front.Count(), 1u);
}

}  // namespace
