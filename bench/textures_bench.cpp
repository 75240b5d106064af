// The tunnel textures, smoke, clouds and palette strips, all of them as
// datagen makes them.  Target: under 1.5 s together at -O2 (datagen runs in
// every build, and under the sanitizers in the tests).
#include <benchmark/benchmark.h>

#include "generators/content.h"

namespace {

void BM_TexturesAndStrips(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(content::tunnelPlain());
        benchmark::DoNotOptimize(content::tunnelRays());
        benchmark::DoNotOptimize(content::tunnelPanels());
        benchmark::DoNotOptimize(content::tunnelWaves());
        benchmark::DoNotOptimize(content::smoke());
        benchmark::DoNotOptimize(content::clouds(1));
        benchmark::DoNotOptimize(content::clouds(2));
        for (int which = 1; which <= 3; ++which) benchmark::DoNotOptimize(content::paletteStrip(which));
        benchmark::DoNotOptimize(content::palDat());
    }
}
BENCHMARK(BM_TexturesAndStrips)->Unit(benchmark::kMillisecond)->Iterations(3);

// The walls are the heaviest: a height map, its lighting and the dithering.
void BM_MainWall(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(content::tunnelPanels());
}
BENCHMARK(BM_MainWall)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
