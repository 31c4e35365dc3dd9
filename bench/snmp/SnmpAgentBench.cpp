// The SNMP agent under loopback load: one manager socket sends a request and waits for its
// answer, over and over. Requests per second for the system group (answered by the agent at
// once), the agent's own trap-port object, a block field (read from its application through the
// middleware and its MIB file parsed for every request, as the agent does) and a GetNext on the
// same block.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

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
BENCHMARK(BM_GetSystemGroup)->UseRealTime();

void BM_GetTrapPort(benchmark::State& state) {
    Run(state, Agent::Request(0, SnmpClient::kTrapPortOid));
}
BENCHMARK(BM_GetTrapPort)->UseRealTime();

void BM_GetBlockField(benchmark::State& state) {
    Run(state, Agent::Request(0, "iso.3.6.1.4.1.500.1.10150.16384.1.3.0"));
}
BENCHMARK(BM_GetBlockField)->UseRealTime();

void BM_GetNextBlockField(benchmark::State& state) {
    Run(state, Agent::Request(1, "iso.3.6.1.4.1.500.1.10150.16384.1.1"));
}
BENCHMARK(BM_GetNextBlockField)->UseRealTime();

}  // namespace
