// The tunnel textures, smoke, clouds and palette strips, all of them as
// datagen makes them.  Target: under 1.5 s together at -O2 (datagen runs in
// every build, and under the sanitizers in the tests).
#include <benchmark/benchmark.h>

#include "generators/content.h"

namespace {

void BM_TexturesAndStrips(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(generators::tunnelPlain());
        benchmark::DoNotOptimize(generators::tunnelRays());
        benchmark::DoNotOptimize(generators::tunnelPanels());
        benchmark::DoNotOptimize(generators::tunnelWaves());
        benchmark::DoNotOptimize(generators::smoke());
        benchmark::DoNotOptimize(generators::clouds(1));
        benchmark::DoNotOptimize(generators::clouds(2));
        for (int which = 1; which <= 3; ++which) benchmark::DoNotOptimize(generators::paletteStrip(which));
        benchmark::DoNotOptimize(generators::palDat());
    }
}
BENCHMARK(BM_TexturesAndStrips)->Unit(benchmark::kMillisecond)->Iterations(3);

// The walls are the heaviest: a height map, its lighting and the dithering.
void BM_MainWall(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(generators::tunnelPanels());
}
BENCHMARK(BM_MainWall)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
