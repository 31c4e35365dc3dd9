// Encoding and decoding an 80-byte structure shaped like a CSTA event report, each including the
// buffer it needs (a fresh encoding block, a copy of the received octets).
#include <benchmark/benchmark.h>

#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Integer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"
#include "Aplicativos/Interfaces/Csta/Ber/SampleEvent.h"

namespace {

std::vector<std::uint8_t> Encoded(const SampleEvent& e) {
    BER_Buffer b;
    EncodeSampleEvent(b, e);
    return std::vector<std::uint8_t>(b.Data(), b.Data() + b.Size());
}

void BM_EncodeEventLikeStructure(benchmark::State& state) {
    const SampleEvent e = SampleEvent::Typical();
    for (auto _ : state) {
        BER_Buffer b;
        EncodeSampleEvent(b, e);
        benchmark::DoNotOptimize(b.Data());
        benchmark::DoNotOptimize(b.Size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 80);
}
BENCHMARK(BM_EncodeEventLikeStructure);

void BM_DecodeEventLikeStructure(benchmark::State& state) {
    const auto octets = Encoded(SampleEvent::Typical());
    for (auto _ : state) {
        BER_Buffer in(octets.data(), static_cast<std::uint32_t>(octets.size()));
        SampleEvent e;
        DecodeSampleEvent(e, in);
        benchmark::DoNotOptimize(e.invokeId);
        benchmark::DoNotOptimize(e.correlator.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(octets.size()));
}
BENCHMARK(BM_DecodeEventLikeStructure);

void BM_EncodeObjectIdentifier(benchmark::State& state) {
    BER_ObjectIdentifier o;
    o.Set("iso.3.6.1.4.1.500.2.10204.4");
    for (auto _ : state) {
        BER_Buffer b;
        Encode(b, o);
        benchmark::DoNotOptimize(b.Data());
    }
}
BENCHMARK(BM_EncodeObjectIdentifier);

void BM_DecodeObjectIdentifier(benchmark::State& state) {
    BER_ObjectIdentifier o;
    o.Set("iso.3.6.1.4.1.500.2.10204.4");
    BER_Buffer b;
    Encode(b, o);
    const std::vector<std::uint8_t> octets(b.Data(), b.Data() + b.Size());
    for (auto _ : state) {
        BER_Buffer in(octets.data(), static_cast<std::uint32_t>(octets.size()));
        BER_ObjectIdentifier back;
        Decode(back, in);
        benchmark::DoNotOptimize(back.Text());
    }
}
BENCHMARK(BM_DecodeObjectIdentifier);

}  // namespace
