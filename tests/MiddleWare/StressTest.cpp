// 100,000 messages between 8 hosts, from 8 threads at once, with broadcasts in between: every
// message reaches its destination exactly once with its payload intact, every broadcast reaches
// every object once, the receive-all object sees every message once, and no record is left.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "MiddleWare/Objeto.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/TipoDeMensagem.h"
#include "MiddleWareWorld.h"

namespace {

constexpr int kHosts = 8;
constexpr int kObjectsPerHost = 2;
constexpr int kObjects = kHosts * kObjectsPerHost;
constexpr int kTargets = kObjects + 1;  // with the receive-all object
constexpr int kSenders = 8;
constexpr int kMessages = 100000;
constexpr int kPerSender = kMessages / kSenders;
constexpr int kBroadcastEvery = 100;  // one broadcast after this many messages of a sender
constexpr int kBroadcasts = kMessages / kBroadcastEvery;
constexpr std::uint16_t kFirstId = 10100;
constexpr std::uint16_t kReceiveAllId = 10099;
constexpr std::uint16_t kMaxPayload = 24;

// Payload: [sequence low, sequence high, length check, filler...], the filler derived from the
// sequence so a corrupted or mixed-up payload shows.
std::uint16_t Filler(std::uint32_t seq, std::uint16_t i) {
    return static_cast<std::uint16_t>(seq * 31u + i * 7u);
}

struct Tally {
    using Counts = std::vector<std::atomic<std::uint8_t>>;
    Counts delivered = Counts(kMessages);
    Counts copied = Counts(kMessages);
    Counts broadcast = Counts(static_cast<std::size_t>(kBroadcasts) * kTargets);
    std::atomic<int> corrupt{0};
    std::atomic<int> misrouted{0};
    std::atomic<int> total{0};
};

class Counter : public Objeto {
public:
    Counter(std::uint16_t id, Bridge* host, Tally& tally, int index, bool receiveAll = false)
        : Objeto(id, host, receiveAll), tally_(tally), index_(index) {}
    ~Counter() override { SetHost(nullptr); }

    void Receive(std::uint16_t kind, std::uint16_t, std::uint16_t destination, std::uint16_t code,
                 const std::uint16_t* data, std::uint16_t words, std::uint16_t) override {
        if (words < 3) {
            tally_.corrupt.fetch_add(1);
            return;
        }
        const std::uint32_t seq = std::uint32_t{data[0]} | (std::uint32_t{data[1]} << 16);
        bool intact = data[2] == words;
        for (std::uint16_t i = 3; i < words && intact; ++i)
            intact = data[i] == Filler(seq, i);
        if (!intact) tally_.corrupt.fetch_add(1);
        if (kind == MSG_APLICACAO && destination == 0) {
            if (seq >= static_cast<std::uint32_t>(kBroadcasts)) {
                tally_.misrouted.fetch_add(1);
            } else {
                tally_.broadcast[seq * kTargets + static_cast<std::uint32_t>(index_)].fetch_add(1);
            }
        } else if (kind == MSG_IOCTRL && code == 1 && seq < kMessages) {
            if (destination == GetId()) {
                tally_.delivered[seq].fetch_add(1);
            } else if (GetId() == kReceiveAllId) {
                tally_.copied[seq].fetch_add(1);
            } else {
                tally_.misrouted.fetch_add(1);
            }
        } else {
            tally_.misrouted.fetch_add(1);
        }
        tally_.total.fetch_add(1);
    }

private:
    Tally& tally_;
    int index_;
};

TEST(MiddleWareStress, HundredThousandMessagesBetweenEightHostsAreDeliveredExactlyOnce) {
    MiddleWareWorld world;
    auto tally = std::make_unique<Tally>();
    std::vector<std::unique_ptr<Router>> hosts;
    std::vector<std::unique_ptr<Counter>> objects;
    for (int h = 0; h < kHosts; ++h) {
        hosts.push_back(std::make_unique<Router>(("Stress" + std::to_string(h)).c_str()));
        hosts.back()->Start();
    }
    for (int i = 0; i < kObjects; ++i) {
        objects.push_back(std::make_unique<Counter>(
            static_cast<std::uint16_t>(kFirstId + i),
            hosts[static_cast<std::size_t>(i % kHosts)].get(), *tally, i));
    }
    // The bridge client's place: one object on the first host that receives everything.
    auto all = std::make_unique<Counter>(kReceiveAllId, hosts[0].get(), *tally, kObjects, true);

    std::atomic<int> broadcastSeq{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            std::mt19937 rng(static_cast<unsigned>(s) + 1);
            Counter& self = *objects[static_cast<std::size_t>(s)];
            std::uint16_t payload[kMaxPayload];
            for (int n = 0; n < kPerSender; ++n) {
                const std::uint32_t seq = static_cast<std::uint32_t>(s * kPerSender + n);
                const auto words = static_cast<std::uint16_t>(3 + rng() % (kMaxPayload - 3));
                payload[0] = static_cast<std::uint16_t>(seq & 0xFFFF);
                payload[1] = static_cast<std::uint16_t>(seq >> 16);
                payload[2] = words;
                for (std::uint16_t i = 3; i < words; ++i)
                    payload[i] = Filler(seq, i);
                const auto to = static_cast<std::uint16_t>(kFirstId + rng() % kObjects);
                ASSERT_EQ(self.Send(MSG_IOCTRL, self.GetId(), to, 1, payload, words), 1);
                if ((n + 1) % kBroadcastEvery == 0) {
                    const auto b = static_cast<std::uint32_t>(broadcastSeq.fetch_add(1));
                    payload[0] = static_cast<std::uint16_t>(b & 0xFFFF);
                    payload[1] = static_cast<std::uint16_t>(b >> 16);
                    payload[2] = 3;
                    Mensagens::Send(nullptr, 1, 0, MSG_APLICACAO, 2, payload, 3);
                }
            }
        });
    }
    for (auto& t : senders)
        t.join();
    // Every message once at its destination and once at the receive-all object, every broadcast
    // once at each object and once at the receive-all object.
    const int expected = kMessages * 2 + kBroadcasts * kTargets;
    for (int i = 0; i < 12000 && tally->total.load() < expected; ++i)
        Task::Sleep(10);
    all.reset();
    objects.clear();
    hosts.clear();

    EXPECT_EQ(tally->total.load(), expected);
    EXPECT_EQ(tally->corrupt.load(), 0);
    EXPECT_EQ(tally->misrouted.load(), 0);
    int lost = 0, twice = 0, copiesLost = 0;
    for (int i = 0; i < kMessages; ++i) {
        const int d = tally->delivered[static_cast<std::size_t>(i)].load();
        const int c = tally->copied[static_cast<std::size_t>(i)].load();
        lost += d == 0;
        copiesLost += c == 0;
        twice += (d > 1) + (c > 1);
    }
    int broadcastMissing = 0, broadcastTwice = 0;
    for (auto& b : tally->broadcast) {
        broadcastMissing += b.load() == 0;
        broadcastTwice += b.load() > 1;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(broadcastMissing, 0);
    EXPECT_EQ(broadcastTwice, 0);
    EXPECT_EQ(copiesLost, 0);
    EXPECT_EQ(Mensagens::Count(), 0u);
    EXPECT_EQ(Mensagens::TotalWords(), 0u);
    EXPECT_EQ(Mensagem::Alive(), world.Baseline());
}

}  // namespace
