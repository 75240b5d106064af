// Dancer animations: all six, 256 frames each, posed, solved and drawn
// (target: under 1 s together; datagen makes them in every build).
#include <benchmark/benchmark.h>

#include "generators/content.h"

namespace {

void BM_AllSixDancers(benchmark::State& state) {
    for (auto _ : state)
        for (int n = 2; n <= 7; ++n) benchmark::DoNotOptimize(generators::dancer(n));
}
BENCHMARK(BM_AllSixDancers)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OneDancer(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(generators::dancer(n));
}
BENCHMARK(BM_OneDancer)->DenseRange(2, 7)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
