// A Delivered event report encoded as the server sends it (argument built, encoded, wrapped in a
// ROSE Invoke), and a MakeCall invoke decoded as the server reads it (header, then argument).
#include <benchmark/benchmark.h>

#include <vector>

#include "Aplicativos/Interfaces/Csta/Tipos/CstaApduBuffer.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventReportArgument.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MakeCallArgument.h"
#include "Aplicativos/Interfaces/Csta/Tipos/Rose.h"

namespace {

// Copies the call id into the connection and gives its device the digits as text; FillDelivered
// uses it for the Delivered event's connection.
ConnectionID Connection(std::uint32_t call, const char* digits) {
    ConnectionID c;
    c.call = call;
    c.device.SetText(digits);
    return c;
}

// Sets the event kind to kCall and the call type to kDelivered before reaching the call events
// through Call() and the Delivered event through Delivered(). All field values are fixed, so every
// call fills the same event.
void FillDelivered(EventReportArgument& a) {
    a.crossRefIdentifier.Set(0x0107);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& calls = a.eventSpecificInfo.Call();
    calls.callType = CstaCallEvents::kDelivered;
    DeliveredEvent& e = calls.Delivered();
    e.connection = Connection(0x00010203, "2001");
    e.device.SetDialingNumber("2001");
    e.callingDevice.SetDialingNumber("5511999990000");
    e.calledDevice.SetDialingNumber("2001");
    e.lastRedirectionDevice.notKnown = true;
    e.localConnectionInfo.value = 2;
    e.cause.value = 22;
}

// The argument and the buffer are made and filled inside the loop, so the time covers building the
// event as well as encoding it. The invoke id goes up by one for each message.
void BM_EncodeDeliveredEventReport(benchmark::State& state) {
    std::int32_t invokeId = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        EventReportArgument a;
        FillDelivered(a);
        CstaApduBuffer b;
        Encode(b, a);
        // Runs after the argument is encoded, so the ROSE Invoke header wraps octets already in
        // the buffer.
        Rose::EncodeInvoke(b, RoseHeader{++invokeId, EventReportArgument::kOperation});
        benchmark::DoNotOptimize(b.Data());
        bytes = b.Size();
    }
    // Counts every iteration at the size of the last message encoded; the same size is reported as
    // the octets counter.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["octets"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeDeliveredEventReport);

// Fills the argument once, before the loop, so only the encoding and the Invoke wrap are timed,
// always with invoke id 1.
void BM_EncodeDeliveredEventReportPrebuilt(benchmark::State& state) {
    EventReportArgument a;
    FillDelivered(a);
    for (auto _ : state) {
        CstaApduBuffer b;
        Encode(b, a);
        Rose::EncodeInvoke(b, RoseHeader{1, EventReportArgument::kOperation});
        benchmark::DoNotOptimize(b.Data());
    }
}
BENCHMARK(BM_EncodeDeliveredEventReportPrebuilt);

// Builds once the MakeCall invoke that the decode benchmark reads: invoke id 300, operation 10.
std::vector<std::uint8_t> MakeCallInvoke() {
    MakeCallArgument a;
    a.callingDevice.SetText("2001");
    a.calledDevice.SetDialingNumber("5511999990000");
    a.correlator.SetText("corr-0001");
    CstaApduBuffer b;
    EncodeMakeCallArgument(b, a);
    Rose::EncodeInvoke(b, RoseHeader{300, 10});
    return std::vector<std::uint8_t>(b.Data(), b.Data() + b.Size());
}

void BM_DecodeMakeCallInvoke(benchmark::State& state) {
    const auto octets = MakeCallInvoke();
    for (auto _ : state) {
        // A fresh buffer over the same octets each iteration, so every decode starts at the first
        // octet.
        CstaApduBuffer b(octets.data(), static_cast<std::uint32_t>(octets.size()));
        RoseHeader h;
        // Reads the ROSE header first, which leaves the buffer at the argument that
        // DecodeMakeCallArgument reads next.
        Rose::DecodeInvoke(h, b);
        MakeCallArgument a;
        DecodeMakeCallArgument(a, b);
        benchmark::DoNotOptimize(a.calledDevice.device.Text());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * octets.size()));
    state.counters["octets"] = static_cast<double>(octets.size());
}
BENCHMARK(BM_DecodeMakeCallInvoke);

}  // namespace
