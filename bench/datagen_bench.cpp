// datagen: the whole archive (target: under 20 s, it runs in every build) and
// its heaviest parts: the songs' synthesis (target: both under 4 s) and
// their ADPCM encoding.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/adpcm_encoder.h"
#include "archive/datagen_build.h"
#include "music/songs.h"

namespace {

void BM_WholeArchive(benchmark::State& state) {
    generators::Fonts fonts;
    std::string error;
    if (!archive::findFonts("", fonts, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        formats::ArchiveWriter archive;
        if (!archive::buildArchive(archive, fonts, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(archive.bytes());
    }
}
BENCHMARK(BM_WholeArchive)->Unit(benchmark::kSecond)->Iterations(2);

void BM_MainSongSynthesis(benchmark::State& state) {
    const music::score::Score s = music::mainScore();
    for (auto _ : state) benchmark::DoNotOptimize(music::renderMainSong(s));
}
BENCHMARK(BM_MainSongSynthesis)->Unit(benchmark::kMillisecond)->Iterations(2);

// The end song: its loop rendered twice (the second pass is kept).
void BM_EndSongSynthesis(benchmark::State& state) {
    const music::score::Score s = music::endScore();
    for (auto _ : state) benchmark::DoNotOptimize(music::renderEndSong(s));
}
BENCHMARK(BM_EndSongSynthesis)->Unit(benchmark::kMillisecond)->Iterations(2);

// Both songs' ADPCM encoding as datagen does it: the main song in stereo,
// the end song twice (once to learn the state at its loop point).  Target:
// at most 5 s, since it runs in every build and in the tests.
void BM_SongEncoding(benchmark::State& state) {
    const music::MainSong song = music::renderMainSong(music::mainScore());
    const std::vector<int16_t> loop = music::renderEndSong(music::endScore());
    std::vector<int16_t> end(static_cast<size_t>(music::kEndBlocks) * formats::kMonoSamplesPerBlock);
    for (size_t i = 0; i < end.size(); ++i) end[i] = loop[i % loop.size()];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            formats::encodeAdpcmStereo(song.left.data(), song.right.data(), song.left.size(), music::kMainBlocks));
        formats::AdpcmStart atLoop;
        formats::encodeAdpcmMono(end.data(), end.size(), music::kEndBlocks, formats::AdpcmStart{},
                                 music::kEndLoopSamples, &atLoop);
        benchmark::DoNotOptimize(formats::encodeAdpcmMono(end.data(), end.size(), music::kEndBlocks, atLoop));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(song.left.size() * 2 + end.size() * 2));
}
BENCHMARK(BM_SongEncoding)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
