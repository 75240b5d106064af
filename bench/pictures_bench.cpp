// The opening and closing pictures (target: each under 1 s, datagen runs in
// every build and under the sanitizers in the tests).
#include <benchmark/benchmark.h>

#include <string>

#include "generators/content.h"
#include "archive/datagen_build.h"

namespace {

void BM_Logo(benchmark::State& state) {
    generators::Fonts fonts;
    std::string error;
    if (!archive::findFonts("", fonts, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(generators::logo(fonts, error));
}
BENCHMARK(BM_Logo)->Unit(benchmark::kMillisecond);

void BM_SwappingPictures(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(generators::porridge(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SwappingPictures)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ClosingPicture(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(generators::teddy());
}
BENCHMARK(BM_ClosingPicture)->Unit(benchmark::kMillisecond);

}  // namespace
