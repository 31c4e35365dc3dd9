// The SNMP agent under loopback load: one manager socket sends a request and waits for its
// answer, over and over. Requests per second for the system group (answered by the agent at
// once), the agent's own trap-port object, a block field (as the agent serves it in the console:
// its module kept by the agent's cache, its block read from its application through the
// middleware whenever the last read is older than SnmpClient::kBlockReuseMs) and a GetNext on the
// same block. Each benchmark runs benchspread::kRepetitions times and prints its spread.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchSpread.h"
#include "SnmpBenchAgent.h"

namespace {

using snmpbench::Agent;

Agent& TheAgent() {
    static Agent agent;
    return agent;
}

void Run(benchmark::State& state, const std::vector<std::uint8_t>& request) {
    Agent& agent = TheAgent();
    std::int64_t failed = 0;
    for (auto _ : state) {
        if (!agent.Ask(request) || agent.ErrorStatus() != 0) ++failed;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
}

void BM_GetSystemGroup(benchmark::State& state) {
    Run(state, Agent::Request(0, "iso.3.6.1.2.1.1.1.0"));
}
BENCHMARK(BM_GetSystemGroup)->UseRealTime()->Apply(benchspread::Spread);

void BM_GetTrapPort(benchmark::State& state) {
    Run(state, Agent::Request(0, SnmpClient::kTrapPortOid));
}
BENCHMARK(BM_GetTrapPort)->UseRealTime()->Apply(benchspread::Spread);

void BM_GetBlockField(benchmark::State& state) {
    Run(state, Agent::Request(0, "iso.3.6.1.4.1.500.1.10150.16384.1.3.0"));
}
BENCHMARK(BM_GetBlockField)->UseRealTime()->Apply(benchspread::Spread);

void BM_GetNextBlockField(benchmark::State& state) {
    Run(state, Agent::Request(1, "iso.3.6.1.4.1.500.1.10150.16384.1.1"));
}
BENCHMARK(BM_GetNextBlockField)->UseRealTime()->Apply(benchspread::Spread);

}  // namespace
