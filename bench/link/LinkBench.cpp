// Link framing throughput (HDLC-like frames with their CRC, byte-stuffed frames, bridge
// compression) and the round trip of one message through the exchange simulator over TCP.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "Drivers/Io/ConverteTipos.h"
#include "Drivers/Io/Eth/EthFramer.h"
#include "Drivers/Io/EthHdlc/EthHdlcFramer.h"
#include "Drivers/Io/Hdlc/UartHdlcFrameAnaliser.h"
#include "Drivers/PeerProcess.h"
#include "Firmware/FramerSimpleByteStuffing.h"
#include "Platform/DebugOutput.h"

namespace {

// Seeded with the fixed value 5, so every run gets the same bytes; each byte is the low 8 bits of
// one generator output.
std::vector<std::uint8_t> Payload(std::size_t n) {
    std::mt19937 rng(5);
    std::vector<std::uint8_t> p(n);
    for (auto& b : p)
        b = static_cast<std::uint8_t>(rng());
    return p;
}

void BM_HdlcFrameEncode(benchmark::State& state) {
    const auto info = Payload(UartHdlcFrameAnaliser::kMaxInformation);
    // Sized for the largest wire frame and cleared before each encode, so the output never grows
    // past one frame.
    CByte out(UartHdlcFrameAnaliser::kMaxWireBytes);
    for (auto _ : state) {
        out.Clear();
        UartHdlcFrameAnaliser::Encode(0x10, info.data(), static_cast<std::uint32_t>(info.size()),
                                      out);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(state.iterations() * info.size());
}
BENCHMARK(BM_HdlcFrameEncode);

// Encodes 64 frames once, with addresses i << 1 (0, 2, …, 126), then feeds every wire byte to the
// analyser one at a time in each iteration. The byte count is information bytes (64 ×
// kMaxInformation), not wire bytes.
void BM_HdlcFrameDecode(benchmark::State& state) {
    const auto info = Payload(UartHdlcFrameAnaliser::kMaxInformation);
    CByte wire;
    for (int i = 0; i < 64; ++i) {
        UartHdlcFrameAnaliser::Encode(static_cast<std::uint8_t>(i << 1), info.data(),
                                      static_cast<std::uint32_t>(info.size()), wire);
    }
    // Made once, so its state carries from the end of one pass into the next.
    UartHdlcFrameAnaliser a(false);
    std::size_t good = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < wire.Size(); ++i) {
            good += a.Feed(wire.Data()[i]) == UartHdlcFrameAnaliser::Result::kGoodFrame;
        }
    }
    benchmark::DoNotOptimize(good);
    state.SetBytesProcessed(state.iterations() * 64 * info.size());
}
BENCHMARK(BM_HdlcFrameDecode);

// Each iteration encodes the 1024-byte message and feeds the whole encoded output back through the
// receiver a byte at a time. The frames total is the sum of Decode's returns.
void BM_StuffedEncodeDecode(benchmark::State& state) {
    const auto message = Payload(1024);
    FramerSimpleByteStuffing tx(32000, 0xFF, 0xFE);
    FramerSimpleByteStuffing rx(32000, 0xFF, 0xFE);
    std::size_t frames = 0;
    for (auto _ : state) {
        tx.Encode(message.data(), static_cast<std::uint32_t>(message.size()));
        for (std::uint32_t i = 0; i < tx.Output().Size(); ++i)
            frames += rx.Decode(tx.Output().Data()[i]);
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(state.iterations() * message.size());
}
BENCHMARK(BM_StuffedEncodeDecode);

void BM_BridgeCompressExpand(benchmark::State& state) {
    // A middleware-like payload: small words, zeros and a run.
    std::vector<std::uint8_t> message(512, 0);
    // Puts the index at even positions 0 to 198 (odd ones stay zero). Positions 300 to 399 become
    // 0x41, and the rest stay zero.
    for (std::size_t i = 0; i < 200; i += 2)
        message[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 300; i < 400; ++i)
        message[i] = 0x41;
    ConverteTipos codec;
    for (auto _ : state) {
        // The count passed is 256, half the byte length.
        codec.Compress(message.data(), static_cast<std::uint32_t>(message.size() / 2));
        codec.Expand(codec.Packed().Data(), codec.Packed().Size());
        benchmark::DoNotOptimize(codec.Unpacked().Data());
    }
    state.SetBytesProcessed(state.iterations() * message.size());
    // Packed size of the last iteration over all 512 bytes.
    state.counters["packed_ratio"] = static_cast<double>(codec.Packed().Size()) / message.size();
}
BENCHMARK(BM_BridgeCompressExpand);

// ---- round trips through the simulator (which echoes every message) ----

struct Echo {
    // Guards received; Got increments it under the lock and notifies after releasing it.
    std::mutex mutex;
    std::condition_variable cv;
    std::uint32_t received = 0;
    void Got() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            ++received;
        }
        cv.notify_all();
    }
    // The count is cumulative, so callers pass the running total. Returns false if it is not
    // reached within 10 seconds.
    bool WaitFor(std::uint32_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return received >= n; });
    }
};

// Each link message the HDLC framer delivers counts as one echo; the destructor closes the framer.
class HdlcEcho : public EthHdlcFramer {
public:
    explicit HdlcEcho(Echo& e) : echo_(e) {}
    ~HdlcEcho() override { CloseFramer(); }
    void OnLinkMessage(std::uint16_t, const std::uint16_t*, std::uint16_t) override { echo_.Got(); }

private:
    Echo& echo_;
};

// Connects to the simulator on loopback at the given port; each frame received counts as one echo.
class StuffedEcho : public EthFramer {
public:
    StuffedEcho(std::uint16_t port, Echo& e) : EthFramer("127.0.0.1", port), echo_(e) {}
    ~StuffedEcho() override { Stop(); }

protected:
    void OnFrame(std::uint16_t, const std::uint16_t*, std::uint16_t) override { echo_.Got(); }

private:
    Echo& echo_;
};

// Waits up to 10 seconds for the simulator's output containing "ready" and takes the digits after
// "port": from it. It returns 0 when no port is found.
int SimPort(PeerProcess& sim) {
    const std::string ready = sim.WaitFor("\"ready\"", std::chrono::seconds(10));
    const std::string port = PeerProcess::Field(ready, "\"port\": (\\d+)");
    return port.empty() ? 0 : std::stoi(port);
}

void BM_TcpHdlcRoundTrip(benchmark::State& state) {
    // Discards debug output while the benchmark runs; the listener is removed again at the end.
    platform::DebugOutput::SetListener([](std::string_view, platform::DebugOutput::Level) {},
                                       false);
    PeerProcess sim(
        PeerProcess::Simulator({"--link", "tcp-hdlc", "--echo", "--quiet", "--poll-ms", "20"}));
    Echo echo;
    HdlcEcho link(echo);
    const int port = SimPort(sim);
    if (port == 0 || !link.Create() ||
        link.Connect(static_cast<std::uint16_t>(port), "127.0.0.1") != 0) {
        state.SkipWithError("no simulator");
        return;
    }
    link.SetDelay(false);
    link.Start();
    // Waits up to 500 × 10 ms, 5 seconds, for the link to connect. If it does not, the first send
    // or wait fails and the benchmark skips.
    for (int i = 0; i < 500 && !link.Framer()->IsConnected(); ++i)
        Task::Sleep(10);
    // For Arg 32 this is 15 words of 0x1234 (30 bytes); for 600, 299 words.
    const std::vector<std::uint16_t> words(state.range(0) / 2 - 1, 0x1234);
    std::uint32_t sent = 0;
    for (auto _ : state) {
        // One round trip per iteration: send, then wait until the echo count reaches the number
        // sent so far. Either failing ends the benchmark with a reason that depends on whether the
        // link is still connected.
        if (!link.Send(0x0003, words.data(), static_cast<std::uint16_t>(words.size())) ||
            !echo.WaitFor(++sent)) {
            state.SkipWithError(link.Framer()->IsConnected() ? "no echo" : "not connected");
            break;
        }
    }
    platform::DebugOutput::SetListener(nullptr, true);
}
BENCHMARK(BM_TcpHdlcRoundTrip)->Arg(32)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TcpStuffedRoundTrip(benchmark::State& state) {
    platform::DebugOutput::SetListener([](std::string_view, platform::DebugOutput::Level) {},
                                       false);
    PeerProcess sim(PeerProcess::Simulator({"--link", "tcp", "--echo", "--quiet"}));
    Echo echo;
    const int port = SimPort(sim);
    StuffedEcho link(static_cast<std::uint16_t>(port), echo);
    link.Start();
    for (int i = 0; i < 500 && !link.IsConnected(); ++i)
        Task::Sleep(10);
    const std::vector<std::uint16_t> words(state.range(0) / 2 - 1, 0x1234);
    std::uint32_t sent = 0;
    for (auto _ : state) {
        if (!link.Send(0x0003, words.data(), static_cast<std::uint16_t>(words.size())) ||
            !echo.WaitFor(++sent)) {
            state.SkipWithError(link.IsConnected() ? "no echo" : "not connected");
            break;
        }
    }
    platform::DebugOutput::SetListener(nullptr, true);
}
BENCHMARK(BM_TcpStuffedRoundTrip)->Arg(32)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Supplies main, which runs every benchmark registered in this binary.
BENCHMARK_MAIN();
