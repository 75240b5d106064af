// The end picture's two layers and the figures in front of the rays: datagen
// draws them in every build and the tests draw them under the sanitizers,
// so each should stay well under a second.
#include <benchmark/benchmark.h>

#include "generators/content.h"

namespace {

void BM_Landscape(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(generators::landscape());
}
BENCHMARK(BM_Landscape)->Unit(benchmark::kMillisecond);

void BM_ForestLayer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(generators::silhouettes());
}
BENCHMARK(BM_ForestLayer)->Unit(benchmark::kMillisecond);

void BM_FiguresInFrontOfTheRays(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(generators::bearsInFront());
}
BENCHMARK(BM_FiguresInFrontOfTheRays)->Unit(benchmark::kMillisecond);

}  // namespace
