// Frame cost of the logo, plasma, rotozoom, zoom and end picture scenes at a
// typical state, on a fixture archive built in a scratch directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/archive_writer.h"
#include "assets/resource_pack.h"
#include "effects/effect_endpic.h"
#include "effects/effect_logo.h"
#include "effects/effect_plasma.h"
#include "effects/effect_rotozoom.h"
#include "effects/effect_zoom.h"
#include "host/machine/machine.h"
#include "formats/pcx_writer.h"
#include "sync/sync_track.h"

namespace {

// Builds a width by height picture whose index rises by 5 every 8 columns and by 3 every 4 rows,
// plus the seed, kept to 0..127; for example x 17, row 9 and seed 1 give 2*5 + 2*3 + 1 = 17. It is
// encoded as PCX with the palette below.
std::vector<uint8_t> pictureBytes(int width, int height, int seed) {
    std::vector<uint8_t> shown(static_cast<size_t>(width) * height);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x)
            shown[static_cast<size_t>(r) * width + x] = static_cast<uint8_t>(((x >> 3) * 5 + (r >> 2) * 3 + seed) & 0x7F);
    std::vector<uint8_t> palette(768);
    // Byte i holds i cut to 8 bits, so the 768 bytes repeat the ramp 0..255 three times.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i);
    return formats::encodePcx(width, height, shown.data(), palette.data());
}

// 256 frames of a figure about 70 pixels wide and 150 rows tall, two covered
// runs a row, swaying with the frame number.
void addDancer(formats::ArchiveWriter& archive, const std::string& frames, const std::string& offsets) {
    // The frame bytes are written into data, and table collects one 4-byte little-endian start
    // offset per frame.
    std::vector<uint8_t> data;
    std::vector<uint8_t> table;
    for (int k = 0; k < 256; ++k) {
        // Each frame is 2 + 150 * 5 = 752 bytes, so frame k starts at k * 752; frame 1's entry is
        // F0 02 00 00.
        const uint32_t at = static_cast<uint32_t>(data.size());
        for (int i = 0; i < 4; ++i) table.push_back(static_cast<uint8_t>(at >> (8 * i)));
        // The two leading bytes, 45 and 195, are the same bounds the row loop below runs between.
        data.push_back(45);
        data.push_back(195);
        for (int y = 45; y < 195; ++y) {
            // The sway runs 0..23, moving by one each frame and each 8 rows; k 30 at row 50 gives
            // (30 + 6) % 24 = 12, so that row's second byte is 102.
            const int sway = (k + y / 8) % 24;
            data.push_back(3);
            data.push_back(static_cast<uint8_t>(90 + sway));
            data.push_back(30);
            data.push_back(10);
            data.push_back(static_cast<uint8_t>(20 + (y & 15)));
        }
    }
    archive.add(frames, data);
    archive.add(offsets, table);
}

// Seven 32-bit little-endian words (0, 1, 64, 0, 1, 23, 64), then 64 zero bytes, then 23 zero
// words: 184 bytes in all.
std::vector<uint8_t> syncTrack() {
    std::vector<uint8_t> out;
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    for (int32_t v : {0, 1, 64, 0, 1, 23}) put(v);
    put(64);
    out.insert(out.end(), 64, 0);
    for (int i = 0; i < 23; ++i) put(0);
    return out;
}

// The emulated PC and the fixture archive, for the whole benchmark run.
struct Fixture {
    Fixture() {
        // The machine is made current before anything that allocates, and the working directory
        // moves into the scratch directory so velmorak.dat is written there.
        machine.makeCurrent();
        dir = std::filesystem::temp_directory_path() / ("velmorak-bench-scenes1-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        formats::ArchiveWriter archive;
        archive.add("trckdata.bin", syncTrack());
        archive.add("skorvina.pcx", pictureBytes(320, 180, 1));
        archive.add("puuro1.pcx", pictureBytes(320, 240, 2));
        archive.add("puuro2.pcx", pictureBytes(320, 190, 3));
        archive.add("nalle.pcx", pictureBytes(320, 180, 4));
        archive.add("cloud1.pcx", pictureBytes(256, 256, 5));
        archive.add("cloud2.pcx", pictureBytes(256, 256, 6));
        archive.add("kutri.pcx", pictureBytes(320, 290, 7));
        archive.add("karhut.pcx", pictureBytes(320, 390, 8));
        // Three dancers, each as a frames entry named danceN.dat and an offsets entry named
        // danceNb.dat.
        for (int n : {2, 4, 7}) addDancer(archive, "dance" + std::to_string(n) + ".dat", "dance" + std::to_string(n) + "b.dat");
        archive.write("velmorak.dat");
        // The sync track is created only once velmorak.dat exists in the current directory.
        SyncTrack::instance();
    }
    ~Fixture() {
        // The pack is destroyed before its directory is removed.
        ResourcePack::destroy();
        std::filesystem::remove_all(dir);
    }
    host::Machine machine;
    std::filesystem::path dir;
};

Fixture& fixture() {
    // A function-local static: the first benchmark to call this builds it, every later one shares
    // it, and it is destroyed at program exit.
    static Fixture f;
    return f;
}

template <typename Scene>
void renderScene(benchmark::State& state, int order, int row, int32_t firstTicks) {
    // The fixture must exist before SyncTrack is touched, and order and row are set before the
    // scene is built and entered.
    fixture();
    SyncTrack::instance()->order = order;
    SyncTrack::instance()->row = row;
    Scene scene;
    scene.enter();
    int32_t ticks = firstTicks;
    for (auto _ : state) {
        scene.render(ticks);
        // Keeps the frame's first byte live so the render is not dropped.
        benchmark::DoNotOptimize(scene.frame.planes[0][0]);
        // Ticks cycle through 600 values from firstTicks; with 760 they run 760..1359 and then
        // restart at 760.
        ticks = ticks + 1 < firstTicks + 600 ? ticks + 1 : firstTicks;
    }
}

// The logo while unfolding (one float product a row); the swap case; the
// closing picture while folding.
void BM_LogoUnfold(benchmark::State& s) { renderScene<EffectLogo>(s, 0, 0, 0); }
// The arguments are the track order, its row and the first ticks value.
void BM_LogoSwap(benchmark::State& s) { renderScene<EffectLogo>(s, 2, 20, 100); }
void BM_LogoFold(benchmark::State& s) { renderScene<EffectLogo>(s, 18, 0, 760); }
void BM_Plasma(benchmark::State& s) { renderScene<EffectPlasma>(s, 13, 0, 100); }
void BM_Rotozoom(benchmark::State& s) { renderScene<EffectRotozoom>(s, 14, 0, 100); }
void BM_Zoom(benchmark::State& s) { renderScene<EffectZoom>(s, 19, 0, 100); }
void BM_EndPic(benchmark::State& s) { renderScene<EffectEndPic>(s, 22, 0, 150); }

BENCHMARK(BM_LogoUnfold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogoSwap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogoFold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plasma)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rotozoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EndPic)->Unit(benchmark::kMicrosecond);

}  // namespace
