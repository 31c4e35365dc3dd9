#pragma once
// A benchmark run kRepetitions times, reported as the mean, median, standard deviation, lowest and
// highest of the runs, so that each figure comes with its spread:
//   BENCHMARK(BM_Something)->Apply(benchspread::Spread);

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace benchspread {

constexpr int kRepetitions = 10;

inline double Lowest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

inline double Highest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

inline void Spread(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)
        ->ComputeStatistics("min", Lowest)
        ->ComputeStatistics("max", Highest)
        ->DisplayAggregatesOnly(true);
}

}  // namespace benchspread
