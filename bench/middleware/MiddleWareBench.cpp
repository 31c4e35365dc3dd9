// Message pool and hosts: messages per second and send-to-handler latency, one-to-one and one
// broadcast to 12 hosts, with a receive-all host present as in the console (the bridge client's
// router takes a copy of every message).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Objeto.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/TipoDeMensagem.h"
#include "RTOS/KernelState.h"

namespace {

// The number of ordinary routers, one Sink each. The broadcast benchmarks wait on all of them.
constexpr int kHosts = 12;
// Sink h gets id kFirstId + h, so the one-to-one benchmarks address host 0's sink as kFirstId.
constexpr std::uint16_t kFirstId = 10100;
constexpr std::uint16_t kReceiveAllId = 10050;
constexpr std::uint16_t kWords = 8;  // 4 of them carry the send time

using SteadyClock = std::chrono::steady_clock;

// Sender and handler threads read the same steady clock, so the difference between two readings is
// a latency. 64 bits fill exactly four payload words.
std::uint64_t NowNs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch())
            .count());
}

// Counts what reaches it and, when asked, notes each message's latency.
class Sink : public Objeto {
public:
    // receiveAll is passed through to Objeto unchanged; only the Setup's last sink sets it.
    Sink(std::uint16_t id, Bridge* host, bool receiveAll = false) : Objeto(id, host, receiveAll) {}
    // Clearing the host in the derived destructor makes it happen before the Sink's own atomics
    // are destroyed.
    ~Sink() override { SetHost(nullptr); }
    void Receive(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                 const std::uint16_t* data, std::uint16_t words, std::uint16_t) override {
        // Rebuilds the send time from word 3 down to word 0, the reverse of Stamp. Words {0x5678,
        // 0x1234, 0, 0} give 0x12345678.
        if (words >= 4 && record.load(std::memory_order_relaxed)) {
            std::uint64_t sent = 0;
            for (int i = 3; i >= 0; --i)
                sent = (sent << 16) | data[i];
            // Only the latest latency is kept. A reader must take it after seeing the count rise
            // for that message.
            lastLatencyNs.store(NowNs() - sent, std::memory_order_relaxed);
        }
        // The release increment comes after the latency store, so a WaitCount that acquires this
        // count also sees that latency.
        count.fetch_add(1, std::memory_order_release);
    }
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> lastLatencyNs{0};
    std::atomic<bool> record{false};
};

// 12 routers with one object each, and one router with a receive-all object.
class Setup {
public:
    // Builds 13 routers: 12 ordinary ones (Bench0..Bench11), each started before its sink
    // attaches, and a final one for the receive-all sink.
    Setup() {
        pool_.Open();
        KernelState::SetRunning(true);
        for (int h = 0; h < kHosts; ++h) {
            hosts_.push_back(std::make_unique<Router>(("Bench" + std::to_string(h)).c_str()));
            hosts_.back()->Start();
            sinks_.push_back(std::make_unique<Sink>(static_cast<std::uint16_t>(kFirstId + h),
                                                    hosts_.back().get()));
        }
        hosts_.push_back(std::make_unique<Router>("BenchReceiveAll"));
        hosts_.back()->Start();
        all_ = std::make_unique<Sink>(kReceiveAllId, hosts_.back().get(), true);
    }
    // Sinks go before routers so each detaches from a live host; the running flag is cleared last.
    ~Setup() {
        all_.reset();
        sinks_.clear();
        hosts_.clear();
        KernelState::SetRunning(false);
    }
    // i must be in 0..kHosts-1.
    Sink& Target(int i) { return *sinks_[static_cast<std::size_t>(i)]; }
    Sink& All() { return *all_; }

private:
    Mensagens pool_;
    std::vector<std::unique_ptr<Router>> hosts_;
    std::vector<std::unique_ptr<Sink>> sinks_;
    std::unique_ptr<Sink> all_;
};

// Stores the low 16 bits first. 0x0001000200030004 becomes {0x0004, 0x0003, 0x0002, 0x0001}.
void Stamp(std::uint16_t* payload) {
    std::uint64_t now = NowNs();
    for (int i = 0; i < 4; ++i) {
        payload[i] = static_cast<std::uint16_t>(now & 0xFFFF);
        now >>= 16;
    }
}

// Spins with yield. The acquire load pairs with the release increment in Sink::Receive.
void WaitCount(const Sink& sink, std::uint64_t target) {
    while (sink.count.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
}

// k = floor(p * (n - 1)); with 100 samples and p = 0.99, k = 98. nth_element reorders v, and an
// empty v gives 0.
double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Messages per second: a burst of one-to-one messages to one host, until its handler has them.
void BM_OneToOneThroughput(benchmark::State& state) {
    Setup setup;
    Sink& target = setup.Target(0);
    const auto burst = static_cast<std::uint64_t>(state.range(0));
    std::uint16_t payload[kWords] = {};
    for (auto _ : state) {
        // Counting from the current value means deliveries from earlier iterations don't satisfy
        // this one's wait.
        const std::uint64_t start = target.count.load();
        for (std::uint64_t i = 0; i < burst; ++i)
            Mensagens::Send(nullptr, 1, kFirstId, MSG_IOCTRL, 1, payload, kWords);
        WaitCount(target, start + burst);
    }
    // Before Setup is torn down, waits until the receive-all sink has counted at least as many
    // messages as the target.
    WaitCount(setup.All(), setup.Target(0).count.load());
    // Under UseRealTime, iterations times burst gives messages per second of wall time.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * burst));
}
BENCHMARK(BM_OneToOneThroughput)->Arg(1000)->UseRealTime();

// Send-to-handler latency of one message at a time (no queue behind it).
void BM_OneToOneLatency(benchmark::State& state) {
    Setup setup;
    Sink& target = setup.Target(0);
    target.record.store(true);
    std::vector<double> latencies;
    std::uint16_t payload[kWords] = {};
    for (auto _ : state) {
        const std::uint64_t start = target.count.load();
        // Stamping right before Send makes the latency cover send to handler. Only one message is
        // outstanding, so the stored latency belongs to it.
        Stamp(payload);
        Mensagens::Send(nullptr, 1, kFirstId, MSG_IOCTRL, 1, payload, kWords);
        WaitCount(target, start + 1);
        latencies.push_back(static_cast<double>(target.lastLatencyNs.load()) / 1000.0);
    }
    state.counters["p50_us"] = Percentile(latencies, 0.50);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
}
BENCHMARK(BM_OneToOneLatency)->UseRealTime();

// Broadcasts per second: one record shared by the 12 hosts (and the receive-all host).
void BM_BroadcastThroughput(benchmark::State& state) {
    Setup setup;
    const auto burst = static_cast<std::uint64_t>(state.range(0));
    std::uint16_t payload[kWords] = {};
    for (auto _ : state) {
        std::vector<std::uint64_t> start;
        for (int h = 0; h < kHosts; ++h)
            start.push_back(setup.Target(h).count.load());
        for (std::uint64_t i = 0; i < burst; ++i)
            Mensagens::Send(nullptr, 1, 0, MSG_APLICACAO, 2, payload, kWords);
        for (int h = 0; h < kHosts; ++h)
            WaitCount(setup.Target(h), start[static_cast<std::size_t>(h)] + burst);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * burst));
    // Each broadcast counts 12 deliveries, one per ordinary host; the receive-all copy is not
    // counted.
    state.counters["deliveries_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * burst * kHosts), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BroadcastThroughput)->Arg(1000)->UseRealTime();

// Latency of one broadcast until the last of the 12 hosts' handlers has it, and until the
// first.
void BM_BroadcastLatency(benchmark::State& state) {
    Setup setup;
    for (int h = 0; h < kHosts; ++h)
        setup.Target(h).record.store(true);
    std::vector<double> last, first;
    std::uint16_t payload[kWords] = {};
    for (auto _ : state) {
        std::vector<std::uint64_t> start;
        for (int h = 0; h < kHosts; ++h)
            start.push_back(setup.Target(h).count.load());
        Stamp(payload);
        Mensagens::Send(nullptr, 1, 0, MSG_APLICACAO, 2, payload, kWords);
        // lo starts high so the first host's latency replaces it.
        double lo = 1e18, hi = 0;
        for (int h = 0; h < kHosts; ++h) {
            // Each host's latency is read after its own count rises, so lo and hi are the earliest
            // and latest handler arrival.
            WaitCount(setup.Target(h), start[static_cast<std::size_t>(h)] + 1);
            const double us = static_cast<double>(setup.Target(h).lastLatencyNs.load()) / 1000.0;
            lo = std::min(lo, us);
            hi = std::max(hi, us);
        }
        first.push_back(lo);
        last.push_back(hi);
    }
    state.counters["first_p50_us"] = Percentile(first, 0.50);
    state.counters["last_p50_us"] = Percentile(last, 0.50);
    state.counters["last_p99_us"] = Percentile(last, 0.99);
}
BENCHMARK(BM_BroadcastLatency)->UseRealTime();

}  // namespace
