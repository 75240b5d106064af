// datagen: the whole archive (target: under 20 s, it runs in every build) and
// its heaviest parts: the songs' synthesis (target: both under 4 s) and the
// main song's ADPCM encoding.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "adpcm_encoder.h"
#include "datagen_build.h"
#include "gen_music.h"

namespace {

void BM_WholeArchive(benchmark::State& state) {
    content::Fonts fonts;
    std::string error;
    if (!datagen::findFonts("", fonts, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        ArchiveWriter archive;
        if (!datagen::buildArchive(archive, fonts, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(archive.bytes());
    }
}
BENCHMARK(BM_WholeArchive)->Unit(benchmark::kSecond)->Iterations(2);

void BM_MainSongSynthesis(benchmark::State& state) {
    const score::Score s = music::mainScore();
    for (auto _ : state) benchmark::DoNotOptimize(music::renderMainSong(s));
}
BENCHMARK(BM_MainSongSynthesis)->Unit(benchmark::kMillisecond)->Iterations(2);

// The end song: its loop rendered twice (the second pass is kept).
void BM_EndSongSynthesis(benchmark::State& state) {
    const score::Score s = music::endScore();
    for (auto _ : state) benchmark::DoNotOptimize(music::renderEndSong(s));
}
BENCHMARK(BM_EndSongSynthesis)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MainSongEncoding(benchmark::State& state) {
    const size_t frames = static_cast<size_t>(music::kMainBlocks) * kStereoFramesPerBlock;
    std::vector<int16_t> l(frames), r(frames);
    for (size_t i = 0; i < frames; ++i) {
        l[i] = static_cast<int16_t>(12000 * std::sin(i * 0.05) + 6000 * std::sin(i * 0.31));
        r[i] = static_cast<int16_t>(12000 * std::sin(i * 0.07));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeAdpcmStereo(l.data(), r.data(), frames, music::kMainBlocks));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames) * 2);
}
BENCHMARK(BM_MainSongEncoding)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
