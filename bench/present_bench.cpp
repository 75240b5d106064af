// One Effect::present and the scan-out of one displayed frame to RGB, on the
// emulated VGA in virtual time.  Target: at most 50 us together.
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/machine/machine.h"
#include "host/devices/vga.h"
#include "video/effect.h"
#include "video/modex.h"

namespace {

class BenchEffect : public Effect {
public:
    BenchEffect() {
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < PlanarFrame::kPlaneSize; ++i) frame.planes[p][i] = static_cast<uint8_t>(i * 7 + p);
        for (int i = 0; i < 768; ++i) palette.bytes[i] = static_cast<uint8_t>(i % 64);
        paletteDirty = true;
    }
    void render(int32_t) override {}
    void enter() override {}
};

// Takes each frame's pixels as a window would: touches the picture.
struct Sink : host::FrontEnd {
    uint64_t frames = 0, sum = 0;
    void onFrame(const host::VideoFrame& f) override {
        ++frames;
        sum += f.rgb[f.width * f.height * 3 / 2];
    }
};

void presentAndScanOut(benchmark::State& state) {
    const bool dirtyPalette = state.range(0) != 0;
    host::Machine machine;
    machine.makeCurrent();
    host::Vga& vga = host::Vga::install(machine);
    Sink sink;
    machine.setFrontEnd(&sink);
    initModeX();
    BenchEffect effect;
    int32_t toggle = 0;
    for (auto _ : state) {
        effect.paletteDirty = dirtyPalette;
        toggle ^= 1;
        effect.present(toggle);
    }
    benchmark::DoNotOptimize(sink.sum);
    // Each present waits one retrace, so each one carries one scanned frame.
    state.counters["frames_per_present"] =
        static_cast<double>(vga.framesEmitted()) / static_cast<double>(state.iterations());
}
BENCHMARK(presentAndScanOut)->Arg(0)->Arg(1)->ArgName("dirty_palette")->Unit(benchmark::kMicrosecond);

void scanOutOnly(benchmark::State& state) {
    host::Machine machine;
    machine.makeCurrent();
    host::Vga& vga = host::Vga::install(machine);
    initModeX();
    BenchEffect effect;
    effect.present(1);
    std::vector<uint8_t> rgb(320 * 240 * 3 + 1);
    for (auto _ : state) {
        vga.scanOut(19200, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(scanOutOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
