// The songs' ADPCM encoder, greedy against the trellis search: the time to
// encode each song as datagen does, and the signal-to-noise ratio of the
// show's decoder output against the rendered PCM (counters snr_dB, and
// snr_left_dB / snr_right_dB for the main song).  Also the same figures for
// a few short test signals.
//
//   make -C build -j2 bench_adpcm_bench && build/bench_adpcm_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "formats/adpcm_encoder.h"
#include "audio/adpcm.h"
#include "music/songs.h"
#include "support/adpcm_blocks.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

using adpcm_blocks::snrDb;
using adpcm_blocks::decodeMonoBlocks;
using adpcm_blocks::decodeStereoBlocks;

const music::MainSong& mainSong() {
    static const music::MainSong song = music::renderMainSong(music::mainScore());
    return song;
}

// The end song as datagen lays it out: the loop, then its start again.
const std::vector<int16_t>& endSong() {
    static const std::vector<int16_t> samples = [] {
        const std::vector<int16_t> loop = music::renderEndSong(music::endScore());
        std::vector<int16_t> s(static_cast<size_t>(music::kEndBlocks) * formats::kMonoSamplesPerBlock);
        for (size_t i = 0; i < s.size(); ++i) s[i] = loop[i % loop.size()];
        return s;
    }();
    return samples;
}

void BM_MainSong(benchmark::State& state) {
    const formats::AdpcmSearch search = static_cast<formats::AdpcmSearch>(state.range(0));
    const music::MainSong& song = mainSong();
    std::vector<uint8_t> blocks;
    for (auto _ : state)
        blocks = formats::encodeAdpcmStereo(song.left.data(), song.right.data(), song.left.size(), music::kMainBlocks,
                                            {}, 0, nullptr, search);
    std::vector<int16_t> l, r;
    decodeStereoBlocks(blocks, l, r);
    l.resize(std::min(l.size(), song.left.size()));
    r.resize(std::min(r.size(), song.right.size()));
    state.counters["snr_left_dB"] = snrDb(song.left, l);
    state.counters["snr_right_dB"] = snrDb(song.right, r);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(l.size()) * 2);
}
BENCHMARK(BM_MainSong)
    ->Arg(static_cast<int>(formats::AdpcmSearch::Greedy))
    ->Arg(static_cast<int>(formats::AdpcmSearch::Trellis))
    ->ArgName("trellis")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Both passes, as datagen encodes it: one to learn the state at the loop
// point, one starting from it.
void BM_EndSong(benchmark::State& state) {
    const formats::AdpcmSearch search = static_cast<formats::AdpcmSearch>(state.range(0));
    const std::vector<int16_t>& s = endSong();
    std::vector<uint8_t> blocks;
    formats::AdpcmStart atLoop, atLoopAgain;
    for (auto _ : state) {
        formats::encodeAdpcmMono(s.data(), s.size(), music::kEndBlocks, {}, music::kEndLoopSamples, &atLoop, search);
        blocks = formats::encodeAdpcmMono(s.data(), s.size(), music::kEndBlocks, atLoop, music::kEndLoopSamples,
                                          &atLoopAgain, search);
    }
    const std::vector<int16_t> out = decodeMonoBlocks(blocks);
    state.counters["snr_dB"] = snrDb(s, out);
    // Whether the second pass ends its loop in the state it started from.
    state.counters["loop_state_kept"] = atLoop.predictor[0] == atLoopAgain.predictor[0] &&
                                        atLoop.stepIndex[0] == atLoopAgain.stepIndex[0];
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()) * 2);
}
BENCHMARK(BM_EndSong)
    ->Arg(static_cast<int>(formats::AdpcmSearch::Greedy))
    ->Arg(static_cast<int>(formats::AdpcmSearch::Trellis))
    ->ArgName("trellis")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Short mono test signals (ten seconds each).
struct TestSignal {
    const char* name;
    std::function<double(size_t)> f;
};
const TestSignal kSignals[] = {
    {"sine440", [](size_t i) { return 0.5 * std::sin(kTwoPi * 440.0 * i / 22050.0); }},
    {"sweep", [](size_t i) {
         const double t = i / 22050.0;
         return 0.7 * std::sin(kTwoPi * (50.0 * t + 400.0 * t * t));
     }},
    {"decaying bursts", [](size_t i) {
         const size_t k = i % 5000;
         const double env = k < 2500 ? std::exp(-static_cast<double>(k) / 800.0) : 0.0;
         return 0.9 * env * std::sin(kTwoPi * 180.0 * i / 22050.0);
     }},
    {"square onsets", [](size_t i) {
         if (i % 4410 > 2000) return 0.0;
         return (i / 50) % 2 ? 0.8 : -0.8;
     }},
    {"noise hits", [](size_t i) {
         const size_t k = i % 3000;
         uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
         h ^= h >> 13;
         h *= 0x5bd1e995u;
         h ^= h >> 15;
         const double noise = (h & 0xFFFF) / 32768.0 - 1.0;
         return k < 1500 ? noise * std::exp(-static_cast<double>(k) / 300.0) : 0.0;
     }},
};

void BM_TestSignal(benchmark::State& state) {
    const TestSignal& sig = kSignals[state.range(0)];
    const formats::AdpcmSearch search = static_cast<formats::AdpcmSearch>(state.range(1));
    state.SetLabel(sig.name);
    const int blocks = 108;  // about ten seconds
    std::vector<int16_t> in(static_cast<size_t>(blocks) * formats::kMonoSamplesPerBlock);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>(std::lround(std::clamp(sig.f(i), -1.0, 1.0) * 32000.0));
    std::vector<uint8_t> enc;
    for (auto _ : state) enc = formats::encodeAdpcmMono(in.data(), in.size(), blocks, {}, 0, nullptr, search);
    state.counters["snr_dB"] = snrDb(in, decodeMonoBlocks(enc));
}
BENCHMARK(BM_TestSignal)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->ArgNames({"signal", "trellis"})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
