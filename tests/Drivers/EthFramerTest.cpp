// The plain TCP link's framer against the exchange simulator and a raw TCP peer.
#include "Drivers/Io/Eth/EthFramer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "LinkTestSupport.h"
#include "PeerProcess.h"

namespace {

using namespace std::chrono_literals;
// Each wait in these tests on the peer or the link lasts at most ten seconds.
constexpr auto kWait = 10s;

// Records each frame's code and words, and each disconnect, into the shared LinkRecord through its
// Note.
class Owner : public EthFramer {
public:
    Owner(std::uint16_t port, LinkRecord& r) : EthFramer("127.0.0.1", port), record_(r) {}
    // Stop runs here, while the overrides still exist, so the framer's thread cannot call them
    // into a half-destroyed object.
    ~Owner() override { Stop(); }

protected:
    void OnFrame(std::uint16_t code, const std::uint16_t* w, std::uint16_t n) override {
        record_.Note(
            [&] { record_.messages.emplace_back(code, std::vector<std::uint16_t>(w, w + n)); });
    }
    void OnDisconnect() override {
        record_.Note([&] { ++record_.lost; });
    }

private:
    LinkRecord& record_;
};

int PortOf(const std::string& line) {
    // Reads the port the peer reports in its listening or ready line.
    return std::stoi(PeerProcess::Field(line, "\"port\": (\\d+)"));
}

TEST(EthFramer, SendsTheFlagCodeWithItsEscape) {
    PeerProcess peer({ORVO_PYTHON, std::string(ORVO_PEERS_DIR) + "/sockpeer.py"});
    peer.Command("{\"cmd\":\"tcp_listen\"}");
    LinkRecord record;
    Owner link(static_cast<std::uint16_t>(PortOf(peer.WaitFor("\"listening\"", kWait))), record);
    link.Start();
    ASSERT_FALSE(peer.WaitFor("\"accepted\"", kWait).empty());
    // Connection is asynchronous: up to 500 polls of 10 ms before sending.
    for (int i = 0; i < 500 && !link.IsConnected(); ++i)
        Task::Sleep(10);
    // A code with no words; the peer reports the bytes it received as hex.
    ASSERT_TRUE(link.Send(0x00FF, nullptr, 0));
    EXPECT_FALSE(peer.WaitFor("\"hex\": \"fffe0100ff\"", kWait).empty());
    // Frames from the exchange: two whole ones, then bytes outside any frame, then an odd one.
    peer.Command("{\"cmd\":\"tcp_send\",\"data\":\"ff0102ffff0304ff0506ff070809ff\"}");
    EXPECT_TRUE(record.WaitUntil([&] { return record.messages.size() == 3; }));
    // The lock keeps the link's thread from changing messages while they are read.
    std::lock_guard<std::mutex> guard(record.mutex);
    ASSERT_EQ(record.messages.size(), 3u);
    // The code is the first two bytes of a frame, low byte first: ff 01 02 ff gives 0x0201.
    EXPECT_EQ(record.messages[0].first, 0x0201);
    EXPECT_EQ(record.messages[1].first, 0x0403);
    EXPECT_EQ(record.messages[2].first, 0x0807);
    EXPECT_EQ(record.messages[2].second, std::vector<std::uint16_t>{0x0009})
        << "an odd byte is padded into a last word";
}

TEST(EthFramer, CarriesMessagesBothWaysThroughTheSimulator) {
    PeerProcess sim(PeerProcess::Simulator({"--link", "tcp"}));
    LinkRecord record;
    Owner link(static_cast<std::uint16_t>(PortOf(sim.WaitFor("\"ready\"", kWait))), record);
    link.Start();
    ASSERT_FALSE(sim.WaitFor("\"connected\"", kWait).empty());
    for (int i = 0; i < 500 && !link.IsConnected(); ++i)
        Task::Sleep(10);
    // Words made of 0xFF and 0xFE bytes, which must pass unchanged in both directions.
    const std::vector<std::uint16_t> words = {0xFFFF, 0xFEFE, 0x00FF, 0xFE01, 0x1234};
    ASSERT_TRUE(link.Send(0xFEFF, words.data(), static_cast<std::uint16_t>(words.size())));
    const std::string got = sim.WaitFor("\"ev\": \"message\"", kWait);
    // The simulator prints codes in decimal: 65279 is 0xFEFF; 65534 below is 0xFFFE.
    EXPECT_EQ(PeerProcess::Field(got, "\"code\": (\\d+)"), "65279");
    EXPECT_EQ(PeerProcess::Field(got, "\"data\": \"([0-9a-f]*)\""), WordsHex(words));
    sim.Command("{\"cmd\":\"send\",\"code\":65534,\"data\":\"" + WordsHex(words) + "\"}");
    EXPECT_TRUE(record.WaitUntil([&] { return !record.messages.empty(); }));
    {
        std::lock_guard<std::mutex> guard(record.mutex);
        ASSERT_FALSE(record.messages.empty());
        EXPECT_EQ(record.messages[0].first, 0xFFFE);
        EXPECT_EQ(record.messages[0].second, words);
    }
    // Too long for the framer: nothing goes out.
    const std::vector<std::uint16_t> big(16000);
    EXPECT_FALSE(link.Send(1, big.data(), static_cast<std::uint16_t>(big.size())));
    sim.Command("{\"cmd\":\"disconnect\"}");
    // The simulator's disconnect must reach OnDisconnect exactly once.
    EXPECT_TRUE(record.WaitUntil([&] { return record.lost == 1; }));
}

}  // namespace
