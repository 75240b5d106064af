// The tunnel's table build, its frame cost in each mapping mode and
// interlude, and the end scroller's frame cost, on a fixture archive built in
// a scratch directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/scenes2_fixture.h"
#include "formats/archive_writer.h"
#include "assets/resource_pack.h"
#include "effects/effect_endscroll.h"
#include "effects/effect_tunnel.h"
#include "effects/tunnel_tables.h"
#include "host/machine/machine.h"
#include "sync/sync_track.h"

namespace {

// The same layout as the scenes1 track but with 128 in place of 64 and 128 zero bytes: 248 bytes
// in all.
std::vector<uint8_t> syncTrack() {
    std::vector<uint8_t> out;
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    for (int32_t v : {0, 1, 128, 0, 1, 23}) put(v);
    put(128);
    out.insert(out.end(), 128, 0);
    for (int i = 0; i < 23; ++i) put(0);
    return out;
}

// The emulated PC, the fixture archive and one tunnel and scroller, for the
// whole benchmark run.
struct Fixture {
    Fixture() {
        machine.makeCurrent();
        dir = std::filesystem::temp_directory_path() / ("velmorak-bench-scenes2-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        formats::ArchiveWriter archive;
        archive.add("trckdata.bin", syncTrack());
        // The tunnel's entries come from the shared scenes2 helpers.
        for (auto& [name, data] : scenes2::tunnelEntries()) archive.add(name, data);
        // A font descriptor naming futpage.pcx, stored next to the page it names.
        archive.add("futura.fnt", scenes2::bytesOf(scenes2::fontDescriptor("futpage.pcx", {})));
        archive.add("futpage.pcx", scenes2::fontPage());
        archive.write("velmorak.dat");
        // The sync track is created after the archive is written, and the two effects after that.
        SyncTrack::instance();
        // Both effects are built once here, so their construction is outside every timed loop and
        // the benchmarks share them.
        tunnel = std::make_unique<EffectTunnel>();
        scroller = std::make_unique<EffectEndScroll>();
    }
    ~Fixture() {
        // The effects are released first, then the pack, then the scratch directory.
        tunnel.reset();
        scroller.reset();
        ResourcePack::destroy();
        std::filesystem::remove_all(dir);
    }
    host::Machine machine;
    std::filesystem::path dir;
    std::unique_ptr<EffectTunnel> tunnel;
    std::unique_ptr<EffectEndScroll> scroller;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_TunnelTablesBuild(benchmark::State& state) {
    // Only makes sure the machine is current and the archive exists; each iteration builds a fresh
    // TunnelTables, so the whole table build is timed.
    fixture();
    for (auto _ : state) {
        TunnelTables tables;
        tables.build();
        benchmark::DoNotOptimize(tables.depthTable[0]);
    }
}

// One order and row per case: the four mappings (with both dancers), the
// low window, the two interludes.
void renderTunnel(benchmark::State& state, int order, int row) {
    EffectTunnel& tunnel = *fixture().tunnel;
    // Order and row pick the case and are set before enter(), which runs once per benchmark on the
    // shared tunnel.
    SyncTrack::instance()->order = order;
    SyncTrack::instance()->row = row;
    tunnel.enter();
    int32_t ticks = 0;
    for (auto _ : state) {
        tunnel.render(ticks);
        benchmark::DoNotOptimize(tunnel.frame.planes[0][0]);
        // Ticks cycle 0..599 and then restart at 0.
        ticks = (ticks + 1) % 600;
    }
}

void BM_TunnelRings(benchmark::State& s) { renderTunnel(s, 16, 0); }
void BM_TunnelTube(benchmark::State& s) { renderTunnel(s, 16, 8); }
void BM_TunnelPolar8(benchmark::State& s) { renderTunnel(s, 16, 16); }
void BM_TunnelPolar2(benchmark::State& s) { renderTunnel(s, 16, 24); }
void BM_TunnelLowWindow(benchmark::State& s) { renderTunnel(s, 17, 8); }
void BM_TunnelSmoke(benchmark::State& s) { renderTunnel(s, 9, 40); }
void BM_TunnelRays(benchmark::State& s) { renderTunnel(s, 10, 40); }

void BM_EndScroll(benchmark::State& state) {
    EffectEndScroll& scroller = *fixture().scroller;
    scroller.enter();
    for (auto _ : state) {
        // Ticks stay at 0, so every iteration renders the same moment of the scroller.
        scroller.render(0);
        benchmark::DoNotOptimize(scroller.frame.planes[0][0]);
    }
}

// The table build is reported in milliseconds and the frame costs in microseconds.
BENCHMARK(BM_TunnelTablesBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TunnelRings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TunnelTube)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TunnelPolar8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TunnelPolar2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TunnelLowWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TunnelSmoke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TunnelRays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EndScroll)->Unit(benchmark::kMicrosecond);

}  // namespace
