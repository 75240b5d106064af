// What a card's band-limited output stage costs: one emulated second of the
// card's frames through CardDac at each card's rate.  A second of wall time
// per iteration would be a whole core; the figure to watch is the time per
// iteration against 1000 ms.  bench_cards_bench's BM_SoundBlasterSecond is
// the Sound Blaster model and this stage together.
#include <benchmark/benchmark.h>

#include <cmath>

#include "host/devices/card_dac.h"

namespace {

void BM_DacSecond(benchmark::State& state) {
    // Frame period in ns as numerator / denominator.
    const uint64_t num = static_cast<uint64_t>(state.range(0)), den = static_cast<uint64_t>(state.range(1));
    host::AudioQueue queue;
    host::CardDac dac(queue);
    dac.startClock(0, num, den, 0, 0);
    const double rate = 1e9 * double(den) / double(num);
    const int64_t framesPerSecond = static_cast<int64_t>(rate);
    int64_t n = 0;
    int32_t mix[2 * 1024];
    for (auto _ : state) {
        for (int64_t i = 0; i < framesPerSecond; ++i, ++n) {
            const int32_t v = static_cast<int32_t>(20000 * std::sin(0.3 * double(n)));
            dac.frame(v, -v);
            if ((i & 1023) == 1023) {
                dac.flush();
                queue.render(queue.produced() - 512, 512, mix);  // the mixer takes what is ready
            }
        }
    }
    benchmark::DoNotOptimize(mix[0]);
    state.counters["card_rate_hz"] = rate;
}
// Sound Blaster stereo at time constant 233 (46 us a frame), and the GF1
// with 32 and 20 active voices (1e9 * n / 617 400 ns a frame).
BENCHMARK(BM_DacSecond)->Args({46000, 1})->Args({32'000'000'000, 617400})->Args({20'000'000'000, 617400})
    ->Unit(benchmark::kMillisecond);

}  // namespace
