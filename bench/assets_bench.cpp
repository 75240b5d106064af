// Loading every asset the show loads, from a warm file cache: the archive
// directory, the sync track, all pictures, the palette strips, the dancers,
// the font and the songs.  Target: the whole set under 40 ms.
//
// The archive is the built velmorak.dat when it holds every entry the show
// loads; otherwise a representative one is written to a temporary directory
// with the project's writers (pictures of the sizes the scenes use, dithered so
// that runs are short, which is the slow case for the decoder).
//
// Pictures, the sync track and the dancers go through the show's loaders.  The
// strips, the font descriptor and the songs are read the way their loaders
// read them (block reads into memory blocks, the descriptor line by line).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/archive_writer.h"
#include "assets/memory.h"
#include "assets/pcx_image.h"
#include "assets/resource_pack.h"
#include "effects/dancer.h"
#include "host/machine/machine.h"
#include "formats/pcx_writer.h"
#include "sync/sync_track.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Only the name is used when loading; the width and height matter only when the representative
// archive draws and encodes a picture of that size.
struct Picture {
    const char* name;
    int width, height;
};
// Every picture the scenes load, in the order they load them, at the sizes
// they need.  The font's page picture comes from the descriptor.
const Picture kPictures[] = {
    {"skorvina.pcx", 320, 200}, {"puuro1.pcx", 320, 240}, {"puuro2.pcx", 320, 200},
    {"nalle.pcx", 320, 200},    {"tunnel.pcx", 256, 256}, {"tunnel2.pcx", 256, 256},
    {"tunnel3.pcx", 256, 256},  {"tunnel4.pcx", 256, 256}, {"smoke.pcx", 256, 256},
    {"credits.pcx", 320, 304},  {"karhut2.pcx", 320, 270}, {"cloud1.pcx", 256, 256},
    {"cloud2.pcx", 256, 256},   {"kutri.pcx", 320, 290},  {"karhut.pcx", 320, 390},
};
// Each strip entry is a header of kTgaHeader bytes followed by kStripBytes of data; loadStrips
// skips the header and reads only the data.
const char* const kStrips[] = {"pal1.tga", "pal2.tga", "pal3.tga"};
// (frames, offsets) as the tunnel, zoom and rotozoom scenes load them.
const char* const kDancers[][2] = {
    {"dance3.dat", "dance3b.dat"}, {"dance4.dat", "dance4b.dat"}, {"dance5.dat", "dance5b.dat"},
    {"dance6.dat", "dance6b.dat"}, {"dance7.dat", "dance7b.dat"}, {"dance4.dat", "dance4b.dat"},
    {"dance2.dat", "dance2b.dat"}, {"dance7.dat", "dance7b.dat"},
};
// size counts only the sample bytes after the kWavHeader-byte header: loadSongs allocates and
// reads exactly that many, and the representative archive writes header plus size bytes so that
// read fits.
struct SongEntry {
    const char* name;
    int32_t size;
};
const SongEntry kSongs[] = {{"velmorak.wav", 4719616}, {"end.wav", 776192}};
// Bytes skipped at the start of each song entry before its samples are read, and filled with
// filler bytes in the representative archive.
constexpr int kWavHeader = 94;
constexpr int kTgaHeader = 18;
// One strip's data after its header: 256 * 256 * 3 = 196608 bytes.
constexpr int kStripBytes = 256 * 256 * 3;

// Each pixel is a slow diagonal ramp, (x + y) >> 2, plus the top two bits of a linear congruential
// step, so neighbouring pixels differ by a random 0 to 3 and runs of equal bytes stay short. For x
// = 5, y = 3 the ramp is 8 >> 2 = 2, so the pixel is 2 to 5. The same seed always gives the same
// picture.
Bytes dithered(int w, int h, uint32_t seed) {
    Bytes shown(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            shown[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(((x + y) >> 2) + (seed >> 30));
        }
    return shown;
}

// Deterministic bytes from the same linear congruential step, taking the top byte of each state;
// each caller passes its own seed so that entries differ.
Bytes filler(size_t n, uint32_t seed) {
    Bytes b(n);
    for (uint8_t& v : b) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(seed >> 24);
    }
    return b;
}

// Values go out as little-endian 32-bit integers: six header values, then for each of the 23
// patterns a row count (128 for patterns 8, 9, 11, 18 and 21, else 64) followed by rows * channels
// = 1024 filler bytes, then the numbers 0 to 22. That is 24 + 23 * 1028 + 92 = 23760 bytes.
Bytes syncTrack() {
    Bytes out;
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    const int channels = 8, rows = 128, patterns = 23;
    for (int32_t v : {0, channels, rows, 0, patterns, 23}) put(v);
    for (int p = 0; p < patterns; ++p) {
        put(p == 8 || p == 9 || p == 11 || p == 18 || p == 21 ? 128 : 64);
        Bytes cells = filler(static_cast<size_t>(rows) * channels, static_cast<uint32_t>(p));
        out.insert(out.end(), cells.begin(), cells.end());
    }
    for (int i = 0; i < 23; ++i) put(i);
    return out;
}

// Text in the layout loadFont parses: four header lines, the third naming the page picture, one
// char line for each id from 32 to 126 (95 lines, matching the count), and a closing kernings
// line.
Bytes fontDescriptor() {
    std::string s = "info face=\"bench\" size=32\n"
                    "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0 alphaChnl=0 "
                    "redChnl=0 greenChnl=0 blueChnl=0\n"
                    "page id=0 file=\"futura.pcx\"\n"
                    "chars count=95\n";
    for (int c = 32; c < 127; ++c) {
        char line[150];
        // Glyph positions follow the id: x = (c % 12) * 21 and y = (c / 12) * 29 % 232, so c = 65
        // gives x = 105 and y = 145.
        std::snprintf(line, sizeof line,
                      "char id=%d x=%d y=%d width=20 height=28 xoffset=0 yoffset=2 xadvance=21 page=0 chnl=15\n", c,
                      (c % 12) * 21, (c / 12) * 29 % 232);
        s += line;
    }
    s += "kernings count=0\n";
    return Bytes(s.begin(), s.end());
}

// The representative archive, written once into a temporary directory.
fs::path representativeArchive() {
    // The lambda runs once per process, so later AssetRun objects reuse the same directory; the
    // process id in the name keeps concurrent runs apart, and g_cleanup removes the directory by
    // the same name at exit.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("velmorak-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        formats::ArchiveWriter w;
        Bytes palette = filler(768, 7);
        // Any failed add or write aborts, so no benchmark runs against a partly written archive.
        auto must = [](bool ok) {
            if (!ok) std::abort();
        };
        // Song entries hold the header bytes plus exactly the sample size listed in kSongs.
        must(w.add("velmorak.wav", filler(kWavHeader + 4719616, 1)));
        must(w.add("end.wav", filler(kWavHeader + 776192, 2)));
        must(w.add("trckdata.bin", syncTrack()));
        uint32_t seed = 10;
        for (const Picture& p : kPictures) {
            Bytes shown = dithered(p.width, p.height, seed++);
            must(w.add(p.name, formats::encodePcx(p.width, p.height, shown.data(), palette.data())));
        }
        must(w.add("pal.dat", filler(768, 3)));
        for (const char* strip : kStrips) must(w.add(strip, filler(kTgaHeader + kStripBytes, seed++)));
        // Frames and offsets for dance2 to dance7 cover every name in kDancers, including the
        // pairs listed twice.
        for (int n = 2; n <= 7; ++n) {
            must(w.add("dance" + std::to_string(n) + ".dat", filler(120000, seed++)));
            must(w.add("dance" + std::to_string(n) + "b.dat", filler(1024, seed++)));
        }
        must(w.add("futura.fnt", fontDescriptor()));
        Bytes page = dithered(256, 256, seed++);
        // The page picture named in fontDescriptor's page line, which loadFont loads after parsing
        // the descriptor.
        must(w.add("futura.pcx", formats::encodePcx(256, 256, page.data(), palette.data())));
        must(w.write((d / "velmorak.dat").string()));
        return d;
    }();
    return dir;
}

// Its destructor runs at program exit whether or not the representative archive was written; the
// error_code overload keeps a missing directory or a failed removal from throwing.
struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() / ("velmorak-bench-" + std::to_string(::getpid())), ec);
    }
} g_cleanup;

// Does the archive in `path` hold every entry the show loads?
bool holdsEverything(const fs::path& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<PackEntry> entries;
    std::string why;
    // The file size bounds what readDirectory may parse.
    std::fseek(f, 0, SEEK_END);
    const int64_t size = std::ftell(f);
    std::rewind(f);
    // A failed open or directory read gives false, so the representative archive is used instead.
    const bool ok = ResourcePack::readDirectory(f, size, entries, why);
    std::fclose(f);
    if (!ok) return false;
    auto has = [&](const char* name) {
        for (const PackEntry& e : entries)
            if (std::strcmp(e.name, name) == 0) return true;
        return false;
    };
    // Every name from every table must be present; a single missing entry sends the run to the
    // representative archive.
    bool all = has("trckdata.bin") && has("pal.dat") && has("futura.fnt");
    for (const Picture& p : kPictures) all = all && has(p.name);
    for (const char* s : kStrips) all = all && has(s);
    for (const auto& d : kDancers) all = all && has(d[0]) && has(d[1]);
    for (const SongEntry& s : kSongs) all = all && has(s.name);
    return all;
}

// Runs the benchmark in the directory of the archive, on a current machine
// large enough for everything at once.
class AssetRun {
public:
    // The machine is made current before anything loads; then the working directory is saved and
    // switched to the archive's directory, which the destructor undoes.
    AssetRun() : machine_(config()) {
        machine_.makeCurrent();
        const fs::path built = fs::path(VELMORAK_BINARY_DIR) / "velmorak.dat";
        // The built archive is used only if it holds every entry the show loads; otherwise the
        // representative one is written, at most once per process.
        dir_ = holdsEverything(built) ? built.parent_path() : representativeArchive();
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~AssetRun() {
        // The pack is dropped before the directory is restored, so the next benchmark's AssetRun
        // does not start with a pack opened here.
        ResourcePack::destroy();
        fs::current_path(old_);
    }
    const fs::path& dir() const { return dir_; }

private:
    static host::MachineConfig config() {
        host::MachineConfig c;
        c.extendedMemoryMB = 32;
        return c;
    }
    host::Machine machine_;
    fs::path dir_, old_;
};

// Destroying first makes each call read the directory anew instead of returning the pack already
// held.
void loadDirectory() {
    ResourcePack::destroy();
    benchmark::DoNotOptimize(ResourcePack::instance());
}

// instance() loads the track; its data block is then freed and the track reset so that the next
// call loads it again rather than reusing it.
void loadSyncTrack() {
    SyncTrack* s = SyncTrack::instance();
    benchmark::DoNotOptimize(s->data);
    freeBlock(s->data);
    SyncTrack::reset();
}

// The images stay alive in the caller's vector, so all pictures are resident together as in the
// show and are freed only when that vector goes.
void loadPictures(std::vector<std::unique_ptr<PcxImage>>& keep) {
    for (const Picture& p : kPictures) keep.push_back(std::make_unique<PcxImage>(p.name));
}

// pal.dat is read from wherever open leaves the stream, with no seek, while each strip seeks to
// its entry offset plus the header, so entryOffset counts from the start of the file that open
// returns. Any short read aborts.
void loadStrips(std::vector<void*>& blocks) {
    ResourcePack* pack = ResourcePack::instance();
    void* palDat = allocBlock(768);
    if (std::fread(palDat, 1, 768, pack->open("pal.dat")) != 768) std::abort();
    blocks.push_back(palDat);
    for (const char* strip : kStrips) {
        void* bank = allocBlock(kStripBytes);
        const int32_t at = pack->entryOffset(strip);
        FILE* f = pack->open(strip);
        std::fseek(f, at + kTgaHeader, SEEK_SET);
        if (std::fread(bank, 1, kStripBytes, f) != static_cast<size_t>(kStripBytes)) std::abort();
        blocks.push_back(bank);
    }
}

// Eight pairs, with dance4 and dance7 each loaded twice, every pair into its own object.
void loadDancers(std::vector<std::unique_ptr<DancerAnimation>>& keep) {
    for (const auto& d : kDancers) {
        keep.push_back(std::make_unique<DancerAnimation>());
        keep.back()->load(d[0], d[1]);
    }
}

// The descriptor line by line, then its page picture.
void loadFont(std::vector<std::unique_ptr<PcxImage>>& keep) {
    FILE* f = ResourcePack::instance()->open("futura.fnt");
    char line[150];
    char page[16] = {};
    int count = 0, id = 0, x = 0, y = 0, w = 0, h = 0, xo = 0, yo = 0, xa = 0, sum = 0;
    // The first two lines are read and ignored.
    std::fgets(line, sizeof line, f);
    std::fgets(line, sizeof line, f);
    std::fgets(line, sizeof line, f);
    // %15s stops at white space and keeps the closing quote, so file="futura.pcx" yields
    // futura.pcx" and the strchr below cuts the quote off; the 16-byte buffer holds 15 characters
    // and the terminator.
    std::sscanf(line, "page id=%*d file=\"%15s\"", page);
    if (char* quote = std::strchr(page, '"')) *quote = 0;
    std::fgets(line, sizeof line, f);
    std::sscanf(line, "chars count=%d", &count);
    // Stops at the declared count or at end of file, whichever comes first.
    for (int i = 0; i < count && std::fgets(line, sizeof line, f); ++i) {
        std::sscanf(line, "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d", &id, &x, &y,
                    &w, &h, &xo, &yo, &xa);
        // The fields are summed and passed to DoNotOptimize so that the parsing is not optimised
        // away.
        sum += id + x + y + w + h + xo + yo + xa;
    }
    benchmark::DoNotOptimize(sum);
    keep.push_back(std::make_unique<PcxImage>(page));
}

// Each song seeks past its header from the entry's offset and reads its full size into a fresh
// block; a short read aborts.
void loadSongs(std::vector<void*>& blocks) {
    ResourcePack* pack = ResourcePack::instance();
    for (const SongEntry& s : kSongs) {
        const int32_t at = pack->entryOffset(s.name);
        FILE* f = pack->open(s.name);
        std::fseek(f, at + kWavHeader, SEEK_SET);
        void* data = allocBlock(s.size);
        if (std::fread(data, 1, static_cast<size_t>(s.size), f) != static_cast<size_t>(s.size)) std::abort();
        blocks.push_back(data);
    }
}

// Owns everything one load pass produces: the unique_ptrs release pictures and dancers, and the
// destructor frees the raw blocks. Declared inside a timed loop, it makes that freeing part of
// each measured iteration.
struct Loaded {
    std::vector<std::unique_ptr<PcxImage>> pictures;
    std::vector<std::unique_ptr<DancerAnimation>> dancers;
    std::vector<void*> blocks;
    ~Loaded() {
        for (void* b : blocks) freeBlock(b);
    }
};

void BM_ArchiveDirectory(benchmark::State& state) {
    AssetRun run;
    // An untimed first read warms the file cache.
    loadDirectory();
    for (auto _ : state) loadDirectory();
}
BENCHMARK(BM_ArchiveDirectory)->Unit(benchmark::kMicrosecond);

void BM_SyncTrack(benchmark::State& state) {
    AssetRun run;
    loadSyncTrack();
    for (auto _ : state) loadSyncTrack();
}
BENCHMARK(BM_SyncTrack)->Unit(benchmark::kMicrosecond);

void BM_Pictures(benchmark::State& state) {
    AssetRun run;
    { Loaded warm; loadPictures(warm.pictures); }
    for (auto _ : state) {
        Loaded l;
        loadPictures(l.pictures);
    }
}
BENCHMARK(BM_Pictures)->Unit(benchmark::kMillisecond);

void BM_StripsDancersFont(benchmark::State& state) {
    AssetRun run;
    for (auto _ : state) {
        Loaded l;
        loadStrips(l.blocks);
        loadDancers(l.dancers);
        loadFont(l.pictures);
    }
}
BENCHMARK(BM_StripsDancersFont)->Unit(benchmark::kMillisecond);

void BM_Songs(benchmark::State& state) {
    AssetRun run;
    { Loaded warm; loadSongs(warm.blocks); }
    for (auto _ : state) {
        Loaded l;
        loadSongs(l.blocks);
    }
}
BENCHMARK(BM_Songs)->Unit(benchmark::kMillisecond);

// Everything, in the show's order: directory, sync track, scenes, songs.
void BM_AllAssets(benchmark::State& state) {
    AssetRun run;
    // The built archive's directory is its parent, VELMORAK_BINARY_DIR, so comparing against that
    // string tells which archive is in use.
    state.SetLabel(run.dir().string() == VELMORAK_BINARY_DIR ? "built archive" : "representative archive");
    // The directory comes first because loadDirectory destroys and recreates the pack that the
    // later loaders take from instance(); everything in l is freed when each call returns.
    auto all = [] {
        Loaded l;
        loadDirectory();
        loadSyncTrack();
        loadPictures(l.pictures);
        loadStrips(l.blocks);
        loadDancers(l.dancers);
        loadFont(l.pictures);
        loadSongs(l.blocks);
    };
    all();  // warms the file cache
    for (auto _ : state) all();
}
BENCHMARK(BM_AllAssets)->Unit(benchmark::kMillisecond);

}  // namespace
