// Encoding and decoding an 80-byte structure shaped like a CSTA event report, each including the
// buffer it needs (a fresh encoding block, a copy of the received octets).
//
// Both go the way the CSTA server does: the structure's elements are the server's own value
// classes (BER_Integer, BER_OctetString, BER_IA5String, BER_Enumerated, ConnectionID with its
// DeviceID), made fresh for each message. The encode fills them from the event's fields and
// writes them; the decode has each check its identifier and copy its contents (strings to the
// heap). Before timing, the encoding is checked against the sample's bytes and the decode's
// result against the sample, so one that skipped work would fail rather than look fast.
//
// Every benchmark runs benchspread::kRepetitions times; the report gives the mean, median,
// standard deviation and the min and max over those runs, so a figure comes with its spread:
//   build/release/bin/ber_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Enumerated.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_IA5String.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Integer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetString.h"
#include "Aplicativos/Interfaces/Csta/Ber/SampleEvent.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "BenchSpread.h"

namespace {

std::vector<std::uint8_t> Encoded(const SampleEvent& e) {
    BER_Buffer b;
    EncodeSampleEvent(b, e);
    return std::vector<std::uint8_t>(b.Data(), b.Data() + b.Size());
}

// The sample's elements as the server's types, implicitly re-tagged as the sample has them.
struct ServerSampleEvent {
    ServerSampleEvent() {
        crossRef.SetTag(BER_Tag::kApplication, false, 21);
        calling.SetTag(BER_Tag::kContext, false, 0);
        called.SetTag(BER_Tag::kContext, false, 1);
        state.SetTag(BER_Tag::kApplication, false, 14);
    }

    BER_Integer invokeId;
    BER_Integer operation;
    BER_OctetString crossRef;
    ConnectionID connection;
    BER_IA5String calling;
    BER_IA5String called;
    BER_Enumerated state;
    BER_Enumerated cause;
    BER_OctetString correlator;
};

void FillFromSample(ServerSampleEvent& e, const SampleEvent& s) {
    e.invokeId.Set(s.invokeId);
    e.operation.Set(s.operation);
    e.crossRef.value.SetUInt16(s.crossRef);
    e.connection.call = s.callId;
    e.connection.device.Set(s.device.c_str());
    e.calling.Set(s.calling.c_str());
    e.called.Set(s.called.c_str());
    e.state.Set(s.state);
    e.cause.Set(s.cause);
    e.correlator.SetText(s.correlator.c_str());
}

// Backwards, last element first, as every encoder of the server writes.
void EncodeAsServer(BER_Buffer& b, const ServerSampleEvent& e) {
    const std::uint32_t start = b.Size();
    Encode(b, e.correlator);
    Encode(b, e.cause);
    Encode(b, e.state);
    Encode(b, e.called);
    Encode(b, e.calling);
    Encode(b, e.connection);
    Encode(b, e.crossRef);
    Encode(b, e.operation);
    Encode(b, e.invokeId);
    BER_EncodeLength(b, b.SizeSince(start));
    BER_EncodeSequenceTag(b);
}

void DecodeAsServer(ServerSampleEvent& e, BER_Buffer& b) {
    BER_Tag tag;
    BER_DecodeTag(tag, b);
    if (!tag.Is(BER_Tag::kUniversal, true, kBerSequence)) throw BER_Error(BER_Error::kTagMismatch);
    BER_SequenceReader outer;
    outer.Begin(b);
    Decode(e.invokeId, b);
    Decode(e.operation, b);
    Decode(e.crossRef, b);
    Decode(e.connection, b);
    Decode(e.calling, b);
    Decode(e.called, b);
    Decode(e.state, b);
    Decode(e.cause, b);
    Decode(e.correlator, b);
    if (!outer.AtEnd()) throw BER_Error(BER_Error::kTagMismatch);
}

// The decoded elements are the sample's.
bool SameAsSample(const ServerSampleEvent& e, const SampleEvent& s) {
    const std::uint8_t* ref = e.crossRef.value.Data();
    return e.invokeId.Get() == s.invokeId && e.operation.Get() == s.operation &&
           e.crossRef.value.Length() == 2 &&
           static_cast<std::uint16_t>((ref[0] << 8) | ref[1]) == s.crossRef &&
           e.connection.call == s.callId && s.device == e.connection.device.Text() &&
           s.calling == e.calling.Text() && s.called == e.called.Text() &&
           e.state.Get() == s.state && e.cause.Get() == s.cause &&
           s.correlator == e.correlator.Text();
}

void BM_EncodeEventLikeStructureAsTheServer(benchmark::State& state) {
    const SampleEvent sample = SampleEvent::Typical();
    const auto expected = Encoded(sample);
    {
        ServerSampleEvent e;
        FillFromSample(e, sample);
        BER_Buffer b;
        EncodeAsServer(b, e);
        if (std::vector<std::uint8_t>(b.Data(), b.Data() + b.Size()) != expected) {
            state.SkipWithError("the encoding is not the sample's");
            return;
        }
    }
    for (auto _ : state) {
        ServerSampleEvent e;
        FillFromSample(e, sample);
        BER_Buffer b;
        EncodeAsServer(b, e);
        benchmark::DoNotOptimize(b.Data());
        benchmark::DoNotOptimize(b.Size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(expected.size()));
}
BENCHMARK(BM_EncodeEventLikeStructureAsTheServer)->Apply(benchspread::Spread);

void BM_DecodeEventLikeStructureAsTheServer(benchmark::State& state) {
    const SampleEvent sample = SampleEvent::Typical();
    const auto octets = Encoded(sample);
    {
        BER_Buffer in(octets.data(), static_cast<std::uint32_t>(octets.size()));
        ServerSampleEvent e;
        DecodeAsServer(e, in);
        if (!SameAsSample(e, sample)) {
            state.SkipWithError("the decode does not give the sample back");
            return;
        }
    }
    for (auto _ : state) {
        BER_Buffer in(octets.data(), static_cast<std::uint32_t>(octets.size()));
        ServerSampleEvent e;
        DecodeAsServer(e, in);
        benchmark::DoNotOptimize(e.invokeId.value);
        benchmark::DoNotOptimize(e.correlator.value.Data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(octets.size()));
}
BENCHMARK(BM_DecodeEventLikeStructureAsTheServer)->Apply(benchspread::Spread);

void BM_EncodeObjectIdentifier(benchmark::State& state) {
    BER_ObjectIdentifier o;
    o.Set("iso.3.6.1.4.1.500.2.10204.4");
    for (auto _ : state) {
        BER_Buffer b;
        Encode(b, o);
        benchmark::DoNotOptimize(b.Data());
    }
}
BENCHMARK(BM_EncodeObjectIdentifier)->Apply(benchspread::Spread);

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
BENCHMARK(BM_DecodeObjectIdentifier)->Apply(benchspread::Spread);

}  // namespace
