// The console's HDLC-like link over a pty pair and over TCP, against the exchange simulator
// (tests/peers/pabxsim) and its fault knobs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Drivers/Io/EthHdlc/EthHdlcFramer.h"
#include "Drivers/Io/LinkBacklog.h"
#include "Drivers/Io/Uart/UartFramer.h"
#include "LinkTestSupport.h"
#include "PeerProcess.h"
#include "Platform/DebugOutput.h"
#include "Platform/SerialPort.h"
#include "Platform/Socket.h"
#include "Util/LogLimiter.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 20s;

class SerialOwner : public UartFramer {
public:
    SerialOwner(const UartSetting& s, LinkRecord& r) : UartFramer(s), record_(r) {}
    ~SerialOwner() override { CloseFramer(); }
    void OnLinkUp() override {
        record_.Note([&] { ++record_.up; });
    }
    void OnLinkLost(const char* cause) override {
        record_.Note([&] {
            ++record_.lost;
            record_.causes.emplace_back(cause);
        });
    }
    void OnLinkMessage(std::uint16_t code, const std::uint16_t* w, std::uint16_t n) override {
        record_.Note(
            [&] { record_.messages.emplace_back(code, std::vector<std::uint16_t>(w, w + n)); });
    }

private:
    LinkRecord& record_;
};

class TcpOwner : public EthHdlcFramer {
public:
    explicit TcpOwner(LinkRecord& r) : record_(r) {}
    ~TcpOwner() override { CloseFramer(); }
    void OnLinkSync() override {
        record_.Note([&] { ++record_.syncs; });
    }
    void OnLinkLost(const char* cause) override {
        record_.Note([&] {
            ++record_.lost;
            record_.causes.emplace_back(cause);
        });
    }
    void OnLinkMessage(std::uint16_t code, const std::uint16_t* w, std::uint16_t n) override {
        record_.Note(
            [&] { record_.messages.emplace_back(code, std::vector<std::uint16_t>(w, w + n)); });
    }

private:
    LinkRecord& record_;
};

// The link's timers: the real ones, or run faster for tests that sit through silences and resets.
// Over TCP the simulator polls every 20 ms (the exchange: 100 ms), so that the link, which comes
// up at the tenth poll, comes up at once, and the timers run four times faster. A serial line
// changes its speed between unanswered resets: there they run twice as fast only, or the
// simulator of a loaded machine may answer each speed just after the line has left it.
enum class Timers { kReal, kFast };
constexpr std::uint32_t kSerialTimeDivisor = 2;
constexpr std::uint32_t kTcpTimeDivisor = 4;
// The pause before a serial line is opened (half a second otherwise).
constexpr std::uint32_t kSerialReopenPauseMs = 20;

std::vector<std::string> SimOptions(bool serial, const std::string& extra) {
    std::vector<std::string> o = {"--link", serial ? "serial" : "tcp-hdlc"};
    if (!serial) o.push_back("--poll-ms=20");
    if (!extra.empty()) o.push_back(extra);
    return o;
}

// One link of either kind with its simulator.
class Link {
public:
    explicit Link(bool serial, Timers timers = Timers::kReal, const std::string& extra = "")
        : serial_(serial), sim_(PeerProcess::Simulator(SimOptions(serial, extra))) {
        HdlcFramer::SetTimeDivisor(
            timers == Timers::kReal ? 1 : (serial ? kSerialTimeDivisor : kTcpTimeDivisor));
        Uart::SetReopenPauseMs(kSerialReopenPauseMs);
        const std::string ready = sim_.WaitFor("\"ready\"", kWait);
        if (serial) {
            const std::string pty = PeerProcess::Field(ready, "\"pty\": \"([^\"]+)\"");
            char dir[] = "/tmp/orvo-com-XXXXXX";
            dir_ = ::mkdtemp(dir);
            link_ = dir_ + "/COM7";
            if (::symlink(pty.c_str(), link_.c_str()) != 0) return;
            platform::SerialPort::SetLinkDirectory(dir_);
            UartSetting setting;
            setting.name = "COM7";
            serialOwner_ = std::make_unique<SerialOwner>(setting, record);
            serialOwner_->SetConfig(setting);
            if (!serialOwner_->OpenConfigured()) return;
            serialOwner_->Start();
        } else {
            const int port = std::stoi(PeerProcess::Field(ready, "\"port\": (\\d+)"));
            tcpOwner_ = std::make_unique<TcpOwner>(record);
            if (!tcpOwner_->Create() ||
                tcpOwner_->Connect(static_cast<std::uint16_t>(port), "127.0.0.1") != 0) {
                return;
            }
            tcpOwner_->SetDelay(false);
            tcpOwner_->Start();
        }
        ok_ = true;
    }
    ~Link() {
        serialOwner_.reset();
        tcpOwner_.reset();
        if (!link_.empty()) ::unlink(link_.c_str());
        if (!dir_.empty()) ::rmdir(dir_.c_str());
        platform::SerialPort::SetLinkDirectory("");
        HdlcFramer::SetTimeDivisor(1);
        Uart::SetReopenPauseMs(Uart::kReopenPauseMs);
    }

    bool Ok() const { return ok_; }
    // The owner closes its framer and goes, as a bridge client at its end.
    void CloseOwner() {
        serialOwner_.reset();
        tcpOwner_.reset();
    }
    // A fresh serial owner on the same line, as a new bridge client makes one: the exchange keeps
    // the sequence numbers of the old session.
    bool ReopenSerial() {
        serialOwner_.reset();
        record.Note([&] { record.up = 0; });
        UartSetting setting;
        setting.name = "COM7";
        serialOwner_ = std::make_unique<SerialOwner>(setting, record);
        serialOwner_->SetConfig(setting);
        if (!serialOwner_->OpenConfigured()) return false;
        serialOwner_->Start();
        return true;
    }
    HdlcFramer& Framer() {
        return serial_ ? static_cast<HdlcFramer&>(*serialOwner_->Framer())
                       : static_cast<HdlcFramer&>(*tcpOwner_->Framer());
    }
    bool Send(std::uint16_t code, const std::vector<std::uint16_t>& w) {
        return serial_ ? serialOwner_->Send(code, w.data(), static_cast<std::uint16_t>(w.size()))
                       : tcpOwner_->Send(code, w.data(), static_cast<std::uint16_t>(w.size()));
    }
    bool WaitConnected() {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!Framer().IsConnected()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // Waits until the console holds one more message than `before`; answers it.
    std::pair<std::uint16_t, std::vector<std::uint16_t>> WaitMessage(std::size_t before) {
        record.WaitUntil([&] { return record.messages.size() > before; });
        std::lock_guard<std::mutex> guard(record.mutex);
        if (record.messages.size() <= before) return {};
        return record.messages[before];
    }

    LinkRecord record;
    PeerProcess& Sim() { return sim_; }

private:
    bool serial_;
    PeerProcess sim_;
    std::string dir_;
    std::string link_;
    std::unique_ptr<SerialOwner> serialOwner_;
    std::unique_ptr<TcpOwner> tcpOwner_;
    bool ok_ = false;
};

class HdlcLink : public ::testing::TestWithParam<bool> {};

std::string LinkName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Serial" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothLinks, HdlcLink, ::testing::Values(true, false), LinkName);

TEST_P(HdlcLink, ComesUpAndCarriesA600ByteMessageEachWayIn256_256_88Segments) {
    Link link(GetParam());
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    if (GetParam()) {
        EXPECT_TRUE(link.record.WaitUntil([&] { return link.record.up == 1; }));
    }
    const auto words = Words(299, 0x0102);  // 2 + 598 bytes
    ASSERT_TRUE(link.Send(0x1234, words));
    for (const char* seg : {"\"size\": 256, \"last\": false", "\"size\": 256, \"last\": false",
                            "\"size\": 88, \"last\": true"}) {
        EXPECT_FALSE(link.Sim().WaitFor(std::string("\"i_received\".*") + seg, kWait).empty())
            << seg;
    }
    if (!GetParam()) {
        // The exchange's lines come in order: the console sends its first information frame only
        // once its link is up, which over TCP is after the tenth poll.
        std::size_t polls = 0;
        for (const auto& line : link.Sim().Lines()) {
            if (line.find("\"i_received\"") != std::string::npos) break;
            if (line.find("\"poll_answer\"") != std::string::npos) ++polls;
        }
        EXPECT_GE(polls, 10u) << "TCP link is up at the tenth poll";
    }
    const std::string got = link.Sim().WaitFor("\"ev\": \"message\"", kWait);
    EXPECT_EQ(PeerProcess::Field(got, "\"code\": (\\d+)"), "4660");
    EXPECT_EQ(PeerProcess::Field(got, "\"data\": \"([0-9a-f]*)\""), WordsHex(words));

    link.Sim().Command("{\"cmd\":\"send\",\"code\":4661,\"data\":\"" + WordsHex(words) + "\"}");
    const auto message = link.WaitMessage(0);
    EXPECT_EQ(message.first, 4661);
    EXPECT_EQ(message.second, words);
    // An owner that closes its own line (over TCP: a shutdown that wakes the reader with the
    // connection's end) has lost nothing.
    link.CloseOwner();
    std::lock_guard<std::mutex> guard(link.record.mutex);
    EXPECT_EQ(link.record.lost, 0);
}

TEST_P(HdlcLink, DroppedFrameIsRecoveredByReject) {
    Link link(GetParam());
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    const auto words = Words(299, 0x0A0B);
    // The exchange loses its first frame: the console rejects the next one and gets a resend.
    link.Sim().CommandAndWait("{\"cmd\":\"knob\",\"drop_tx\":[1]}");
    link.Sim().Command("{\"cmd\":\"send\",\"code\":7,\"data\":\"" + WordsHex(words) + "\"}");
    EXPECT_FALSE(link.Sim().WaitFor("\"rej_received\", \"nr\": 0", kWait).empty());
    EXPECT_EQ(link.WaitMessage(0).second, words);
    // The console's first frame is lost: the exchange rejects, the console resends.
    link.Sim().CommandAndWait("{\"cmd\":\"knob\",\"drop_rx\":[1]}");
    ASSERT_TRUE(link.Send(8, words));
    EXPECT_FALSE(link.Sim().WaitFor("\"rej_sent\"", kWait).empty());
    const std::string got = link.Sim().WaitFor("\"ev\": \"message\"", kWait);
    EXPECT_EQ(PeerProcess::Field(got, "\"data\": \"([0-9a-f]*)\""), WordsHex(words));
}

TEST_P(HdlcLink, CorruptedFrameIsDroppedAndRecovered) {
    Link link(GetParam());
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    const auto words = Words(200, 0x3344);
    link.Sim().CommandAndWait("{\"cmd\":\"knob\",\"corrupt_tx\":[1]}");
    link.Sim().Command("{\"cmd\":\"send\",\"code\":9,\"data\":\"" + WordsHex(words) + "\"}");
    EXPECT_EQ(link.WaitMessage(0).second, words);
    std::lock_guard<std::mutex> guard(link.record.mutex);
    EXPECT_EQ(link.record.lost, 0);
}

// The resend comes after the link's real half second.
TEST_P(HdlcLink, WithheldAcknowledgementIsRecoveredByTheResend) {
    Link link(GetParam());
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    link.Sim().CommandAndWait("{\"cmd\":\"knob\",\"withhold_acks\":1}");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(link.Send(0x55, {1, 2, 3}));
    EXPECT_FALSE(link.Sim().WaitFor("\"ack_withheld\"", kWait).empty());
    EXPECT_FALSE(link.Sim().WaitFor("\"duplicate\"", kWait).empty()) << "no resend";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(link.Sim().Count("\"ev\": \"message\""), 1u);
    // Acknowledged now: a second message goes through at once.
    ASSERT_TRUE(link.Send(0x56, {4}));
    EXPECT_FALSE(link.Sim().WaitFor("\"code\": 86", kWait).empty());
}

TEST_P(HdlcLink, SilenceResetsTheLinkWithSabme) {
    Link link(GetParam(), Timers::kFast);
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    link.Sim().CommandAndWait("{\"cmd\":\"knob\",\"polling\":false}");
    EXPECT_TRUE(link.record.WaitUntil([&] { return link.record.lost == 1; }, 30s));
    {
        std::lock_guard<std::mutex> guard(link.record.mutex);
        EXPECT_EQ(link.record.causes, std::vector<std::string>{"sem resposta da central"});
    }
    EXPECT_FALSE(link.Sim().WaitFor("\"ev\": \"sabme\"", kWait).empty());
    EXPECT_FALSE(link.Framer().IsConnected());
    EXPECT_FALSE(link.Send(1, {1})) << "messages are refused while the link is down";
    link.Sim().CommandAndWait("{\"cmd\":\"knob\",\"polling\":true}");
    EXPECT_TRUE(link.WaitConnected());
}

TEST_P(HdlcLink, OutOfSequenceFramesAreRejectedAndTooManyResetTheLink) {
    Link link(GetParam());
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    link.Sim().Command("{\"cmd\":\"out_of_sequence\",\"count\":1}");
    EXPECT_FALSE(link.Sim().WaitFor("\"rej_received\"", kWait).empty());
    EXPECT_TRUE(link.Framer().IsConnected());
    const int limit = GetParam() ? UartHdlcFramer::kErrorLimit : HdlcFramerForTcp::kErrorLimit;
    link.Sim().CommandAndWait("{\"cmd\":\"knob\",\"polling\":false}");
    link.Sim().Command("{\"cmd\":\"out_of_sequence\",\"count\":" + std::to_string(limit) + "}");
    EXPECT_TRUE(link.record.WaitUntil([&] { return link.record.lost == 1; }));
    EXPECT_FALSE(link.Sim().WaitFor("\"ev\": \"sabme\"", kWait).empty());
}

// The tools' readers wait on what the send queue holds: it is counted until it goes or is dropped.
TEST_P(HdlcLink, QueuedMessagesAreCountedForTheToolsUntilTheLinkResetDropsThem) {
    Link link(GetParam(), Timers::kFast);
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    const LinkBacklog& backlog = LinkBacklog::Shared();
    ASSERT_EQ(backlog.QueuedMessages(), 0u);
    link.Sim().CommandAndWait("{\"cmd\":\"knob\",\"answer\":false}");
    // Two go out (the window) and wait for an acknowledgement that never comes; three wait.
    for (std::uint16_t code = 1; code <= 5; ++code)
        ASSERT_TRUE(link.Send(code, Words(9, code)));
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (backlog.QueuedMessages() != 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(backlog.QueuedMessages(), 3u);
    EXPECT_EQ(backlog.QueuedBytes(), 3u * 20);
    EXPECT_TRUE(link.record.WaitUntil([&] { return link.record.lost == 1; }, 60s));
    EXPECT_EQ(backlog.QueuedMessages(), 0u);
    EXPECT_EQ(backlog.QueuedBytes(), 0u);
}

// The exchange closes its end of the line: the link ends at once, with that cause, connected
// or not (the owner makes a new connection, or opens its port again), where an exchange that only
// falls silent ends it after the silence limit (seconds, with the real timers these tests run).
TEST_P(HdlcLink, ALineClosedByTheExchangeEndsTheLinkAtOnce) {
    const bool serial = GetParam();
    Link link(serial);
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    // TCP: the connection is shut; serial: the simulator ends and its pty goes with it.
    link.Sim().Command(serial ? "{\"cmd\":\"quit\"}" : "{\"cmd\":\"disconnect\"}");
    ASSERT_TRUE(link.record.WaitUntil([&] { return link.record.lost == 1; }));
    {
        std::lock_guard<std::mutex> guard(link.record.mutex);
        EXPECT_EQ(link.record.causes,
                  std::vector<std::string>{serial ? "porta serial falhou"
                                                  : "conexão TCP encerrada pela central"});
    }
    EXPECT_FALSE(link.Framer().IsConnected());
    EXPECT_FALSE(link.Send(1, {1})) << "nothing is queued for a line that is gone";
    // Said once: the owner is making its next line.
    EXPECT_FALSE(link.record.WaitUntil([&] { return link.record.lost > 1; }, 1s));
}

TEST_P(HdlcLink, SabmeFromTheExchangeResetsTheLink) {
    Link link(GetParam());
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    link.Sim().Command("{\"cmd\":\"sabme\"}");
    EXPECT_TRUE(link.record.WaitUntil([&] { return link.record.lost == 1; }));
    EXPECT_FALSE(link.Sim().WaitFor("\"ev\": \"sabme\"", kWait).empty())
        << "the console answers with its own link reset";
    EXPECT_TRUE(link.WaitConnected());
}

// Lines of the log channel at a level up to `most` (Warning: the default level shows them).
class LogLines {
public:
    explicit LogLines(platform::DebugOutput::Level most) {
        // Lines of an earlier case in this process are not held against this one's.
        LogLimiter::SetSharedClock(nullptr);
        platform::DebugOutput::SetListener(
            [this, most](std::string_view line, platform::DebugOutput::Level level) {
                if (level > most) return;
                {
                    std::lock_guard<std::mutex> guard(mutex_);
                    lines_.emplace_back(line);
                }
                cv_.notify_all();
            },
            false);
    }
    ~LogLines() { platform::DebugOutput::SetListener({}, true); }
    // Waits for a line holding the piece.
    bool WaitFor(const std::string& piece) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, kWait, [&] {
            for (const auto& l : lines_)
                if (l.find(piece) != std::string::npos) return true;
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};

// An exchange that breaks the frame limit, and keeps what it sent until it is acknowledged, across
// link resets too: a reset or a reject would only bring the frame again. The console acknowledges
// the frame without its information, drops the message it belongs to, says so, and keeps the link:
// the exchange's queue moves on, and the messages after it pass both ways.
struct TooLong {
    bool serial;
    int frame;    // information bytes of each of the exchange's frames
    int message;  // bytes of its message (code and words)
};

void PrintTo(const TooLong& p, std::ostream* os) {
    *os << (p.serial ? "serial" : "tcp") << ", " << p.message << " bytes in frames of " << p.frame;
}

class HdlcFrameTooLong : public ::testing::TestWithParam<TooLong> {};

std::string TooLongName(const ::testing::TestParamInfo<TooLong>& info) {
    const TooLong& p = info.param;
    std::string name =
        std::string(p.serial ? "Serial" : "Tcp") + std::to_string(p.message) + "Bytes";
    if (p.frame != p.message) name += "In" + std::to_string(p.frame) + "ByteFrames";
    return name;
}

INSTANTIATE_TEST_SUITE_P(BothLinks, HdlcFrameTooLong,
                         ::testing::Values(TooLong{true, 257, 257}, TooLong{true, 4096, 4096},
                                           TooLong{true, 40000, 40000}, TooLong{true, 300, 600},
                                           TooLong{false, 257, 257}, TooLong{false, 4096, 4096},
                                           TooLong{false, 40000, 40000}, TooLong{false, 300, 600}),
                         TooLongName);

// The simulator's count of a stats field ("unacked", "waiting"), -1 when it does not say.
int SimStat(PeerProcess& sim, const std::string& field) {
    sim.Skip();
    if (!sim.CommandAndWait("{\"cmd\":\"stats\"}")) return -1;
    const std::string line = sim.WaitFor("\"ev\": \"stats\"", kWait);
    const std::string value = PeerProcess::Field(line, "\"" + field + "\": (\\d+)");
    return value.empty() ? -1 : std::stoi(value);
}

TEST_P(HdlcFrameTooLong, IsAcknowledgedWithoutItsMessageAndTheLinkStaysUp) {
    const TooLong p = GetParam();
    LogLines log(platform::DebugOutput::Level::Warning);
    Link link(p.serial);
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    // (A serial link may have been reset on its way up, before the exchange's first poll.)
    const std::size_t resets = link.Sim().Count("\"ev\": \"sabme\"");
    ASSERT_TRUE(link.Sim().CommandAndWait(
        "{\"cmd\":\"knob\",\"keep_unacked\":true,\"max_info\":" + std::to_string(p.frame) + "}"));
    const auto words = Words(static_cast<std::size_t>(p.message - 2) / 2, 0x1111);
    link.Sim().Command("{\"cmd\":\"send\",\"code\":21,\"data\":\"" + WordsHex(words) +
                       (p.message % 2 != 0 ? "ab" : "") + "\"}");
    // Queued behind it at the exchange: it comes only once the exchange's queue moves on.
    const auto small = Words(4, 0x0203);
    link.Sim().Command("{\"cmd\":\"send\",\"code\":22,\"data\":\"" + WordsHex(small) + "\"}");
    const std::string why = std::string(p.serial ? "UartHdlcFramer" : "HdlcFramerForTcp") +
                            ": quadro com " + std::to_string(p.frame) +
                            " bytes de informação (limite 256) recebido e confirmado sem a "
                            "informação: uma mensagem da central perdida";
    EXPECT_TRUE(log.WaitFor(why));
    const auto first = link.WaitMessage(0);
    EXPECT_EQ(first.first, 22) << "the message of the frame too long is not delivered";
    EXPECT_EQ(first.second, small);
    // Nothing is left at the exchange to send again, and the link was never reset.
    int unacked = -1;
    for (int look = 0; look < 100 && unacked != 0; ++look) {
        unacked = SimStat(link.Sim(), "unacked");
        if (unacked != 0) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(unacked, 0);
    EXPECT_EQ(SimStat(link.Sim(), "waiting"), 0);
    EXPECT_EQ(link.Sim().Count("\"ev\": \"sabme\""), resets);
    EXPECT_EQ(link.Sim().Count("\"ev\": \"kept_unacked\""), 0u);
    {
        std::lock_guard<std::mutex> guard(link.record.mutex);
        EXPECT_EQ(link.record.lost, 0);
        EXPECT_EQ(link.record.messages.size(), 1u);
    }
    EXPECT_TRUE(link.Framer().IsConnected());
    ASSERT_TRUE(link.Send(23, small));
    EXPECT_FALSE(link.Sim().WaitFor("\"ev\": \"message\", \"code\": 23", kWait).empty());
}

TEST(HdlcSerialLink, HuntsBaudWhileResetsGoUnansweredAndHonoursTheHint) {
    Link link(true, Timers::kFast, "--poll-ms=100000000");
    ASSERT_TRUE(link.Ok());
    auto line = [&](const char* baudStop) {
        return !link.Sim().WaitFor(std::string("\"line\", ") + baudStop, kWait).empty();
    };
    EXPECT_TRUE(line("\"baud\": 57600, \"stop_bits\": 2"));
    EXPECT_TRUE(line("\"baud\": 115200, \"stop_bits\": 1"));
    EXPECT_GE(link.Sim().Count("\"ev\": \"sabme\""), 3u);
    EXPECT_TRUE(line("\"baud\": 57600, \"stop_bits\": 2"));
    link.Sim().Command("{\"cmd\":\"baud_hint\"}");
    EXPECT_TRUE(line("\"baud\": 57600, \"stop_bits\": 1")) << "the hint keeps the speed";
    EXPECT_FALSE(link.Framer().IsConnected());
}

TEST(HdlcSerialLink, FreshFramerResetsAnExchangeThatKeepsPollingAnOldSession) {
    Link link(true);
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    // Three messages move the exchange's N(R) away from a fresh framer's V(S) of 0.
    for (std::uint16_t code = 1; code <= 3; ++code) {
        ASSERT_TRUE(link.Send(code, Words(4, code)));
        ASSERT_FALSE(link.Sim()
                         .WaitFor("\"ev\": \"message\", \"code\": " + std::to_string(code), kWait)
                         .empty());
    }
    ASSERT_TRUE(link.ReopenSerial());
    EXPECT_FALSE(link.Sim().WaitFor("\"ev\": \"sabme\"", kWait).empty());
    EXPECT_TRUE(link.WaitConnected());
    EXPECT_TRUE(link.record.WaitUntil([&] { return link.record.up == 1; }));
}

TEST(HdlcSerialLink, MessagesAreRefusedWhileDownOrTooLong) {
    Link link(true);
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(link.WaitConnected());
    EXPECT_FALSE(link.Send(1, std::vector<std::uint16_t>(16383))) << "2 + 32766 bytes";
    EXPECT_TRUE(link.Send(1, std::vector<std::uint16_t>(16382)));
}

TEST(SerialPortNames, OnlyComNamesMapToDevices) {
    struct Case {
        const char* name;
        int number;
    };
    const Case cases[] = {{"COM1", 1}, {"COM256", 256},  {"COM257", 0},   {"COM0", 0}, {"com1", 0},
                          {"COM", 0},  {"COM1/../x", 0}, {"/dev/tty", 0}, {"COM01", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::SerialPort::PortNumber(c.name), c.number) << c.name;
    std::string path;
    platform::SerialPort::SetLinkDirectory("");
    ASSERT_TRUE(platform::SerialPort::DevicePath("COM3", path));
    EXPECT_EQ(path, "/dev/ttyS2");
    EXPECT_FALSE(platform::SerialPort::DevicePath("/etc/passwd", path));
    Uart uart(200);
    EXPECT_FALSE(uart.OpenPort("/etc/passwd"));
    EXPECT_FALSE(uart.IsOpen());
}

}  // namespace
