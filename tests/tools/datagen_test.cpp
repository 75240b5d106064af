// datagen end to end: the command line, repeatability, and the built archive
// read back through the show's own loaders, entry by entry, against what the
// scenes rely on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/pcx_image.h"
#include "assets/resource_pack.h"
#include "audio/adpcm.h"
#include "effects/dancer.h"
#include "support/adpcm_blocks.h"
#include "support/run_program.h"
#include "support/test_pc.h"
#include "sync/sync_track.h"

namespace {

namespace fs = std::filesystem;

// The build must define VELMORAK_BINARY_DIR. Both paths are built once, at static initialisation:
// the tool to run, and the archive the build step already made.
const std::string kDatagen = std::string(VELMORAK_BINARY_DIR) + "/datagen";
const std::string kBuiltArchive = std::string(VELMORAK_BINARY_DIR) + "/velmorak.dat";

using RunResult = testpc::CommandRun;

// Reads the whole file as bytes. A missing file gives an empty string rather than an error, so a
// comparison against it fails instead of throwing.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The arguments follow the tool path after one space and go to testpc::runCommand as a single
// command string. That is why callers wrap paths in single quotes themselves.
RunResult run(const std::string& args) { return testpc::runCommand(kDatagen + " " + args); }

// The process id in the name keeps parallel test processes apart. Removing the directory first
// means output left over from an earlier run can never satisfy an assertion.
fs::path scratchDir(const std::string& name) {
    const fs::path d = fs::temp_directory_path() / ("velmorak-datagen-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// One run against the archive the build made with --quiet: two runs, with and
// without progress lines, give the same bytes.
TEST(DatagenCli, ARunGivesTheBuiltArchiveByteForByte) {
    const fs::path d = scratchDir("twice");
    // The output path is quoted because the temporary directory may contain spaces.
    const RunResult a = run("'" + (d / "a.dat").string() + "'");
    ASSERT_EQ(a.code, 0) << a.err;
    // A progress line for every entry.
    for (const char* name : {"velmorak.wav", "end.wav", "trckdata.bin", "dance7b.dat", "futura.fnt"})
        EXPECT_NE(a.err.find(std::string("datagen: ") + name), std::string::npos) << name;
    const std::string x = slurp(d / "a.dat");
    // The two songs alone take 94 + 4719616 and 94 + 776192 bytes, about 5.5 MB in all. A smaller
    // file means entries are missing.
    ASSERT_GT(x.size(), 5000000u);
    // EXPECT_TRUE on == is used rather than EXPECT_EQ, so a failure does not print two
    // multi-megabyte strings.
    EXPECT_TRUE(x == slurp(kBuiltArchive)) << "the built velmorak.dat differs from a fresh run";
    fs::remove_all(d);
}

// Table-driven: each case gives the arguments, the expected exit code (0 for help, 2 for usage
// mistakes, 1 for failures while running) and the stream that must contain the text.
TEST(DatagenCli, HelpAndErrors) {
    const fs::path d = scratchDir("cli");
    // An empty directory, so that pointing --font-dir at it reaches the font lookup and fails
    // there.
    fs::create_directories(d / "nofonts");
    struct Case {
        std::string args;
        int code;
        std::string where;  // "out" or "err"
        std::string text;
    };
    const std::vector<Case> cases = {
        {"--help", 0, "out", "usage: datagen"},
        {"", 2, "err", "usage: datagen"},
        {"--frobnicate x.dat", 2, "err", "unknown option --frobnicate"},
        {"a.dat b.dat", 2, "err", "only one output file"},
        {"--font-dir", 2, "err", "--font-dir needs a directory"},
        {"--font-dir '" + (d / "nofonts").string() + "' x.dat", 1, "err", "font not found"},
        {"'" + (d / "no/such/dir/x.dat").string() + "'", 1, "err", "can't write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        // The field `where` picks the stream; any value other than "out" means stderr.
        const std::string& text = c.where == "out" ? r.out : r.err;
        EXPECT_NE(text.find(c.text), std::string::npos) << "stdout: " << r.out << "\nstderr: " << r.err;
        // Only failing runs must name the tool on stderr. A successful --help may write nothing
        // there.
        if (c.code != 0) {
            // One clear line, no crash.
            EXPECT_NE(r.err.find("datagen"), std::string::npos);
        }
    }
    EXPECT_FALSE(fs::exists(d / "x.dat"));
    fs::remove_all(d);
}

// The archive the build made, in a scratch directory of an emulated PC.
class BuiltArchive : public testpc::PcTest {
protected:
    // The assertion stops the test before the copy if the build step has not run. The copy puts
    // the archive into dir_ as velmorak.dat, where the tests' ResourcePack reads its entries.
    void SetUp() override {
        PcTest::SetUp();
        ASSERT_TRUE(fs::exists(kBuiltArchive)) << "build the velmorak_data target first";
        fs::copy_file(kBuiltArchive, dir_ / "velmorak.dat");
    }

    // Sizes the buffer from entrySize, then reads that many bytes from the stream open returns. A
    // short read fails the test, but the vector is still returned at full size.
    std::vector<uint8_t> entry(const char* name) {
        ResourcePack* pack = ResourcePack::instance();
        const int32_t size = pack->entrySize(name);
        FILE* f = pack->open(name);
        std::vector<uint8_t> data(static_cast<size_t>(size));
        EXPECT_EQ(std::fread(data.data(), 1, data.size(), f), data.size()) << name;
        return data;
    }
    // A linear scan by exact name over every entry. It separates "missing" from "present but
    // empty", which entrySize alone would not show.
    bool has(const char* name) {
        ResourcePack* pack = ResourcePack::instance();
        for (int k = 0; k < pack->count(); ++k)
            if (!std::strcmp(pack->entry(k).name, name)) return true;
        return false;
    }
};

TEST_F(BuiltArchive, EveryEntryOfTheDataTableWithItsSize) {
    // Wave entries are a 94-byte header plus ADPCM data. The TGA strips are an 18-byte header plus
    // 256 × 256 × 3 = 196608 bytes. pal.dat is 256 RGB triples.
    const std::map<std::string, int32_t> fixedSizes = {
        {"velmorak.wav", 94 + 4719616}, {"end.wav", 94 + 776192},   {"pal.dat", 768},
        {"pal1.tga", 18 + 196608},      {"pal2.tga", 18 + 196608}, {"pal3.tga", 18 + 196608},
    };
    std::vector<std::string> names = {"trckdata.bin", "skorvina.pcx", "puuro1.pcx", "puuro2.pcx", "nalle.pcx",
                                      "tunnel.pcx",   "tunnel2.pcx",  "tunnel3.pcx", "tunnel4.pcx", "smoke.pcx",
                                      "credits.pcx",  "karhut2.pcx",  "cloud1.pcx",  "cloud2.pcx",  "kutri.pcx",
                                      "karhut.pcx",   "futura.fnt"};
    // Twelve names: a frame file and a "b" offset file for each of dance2 to dance7.
    for (int n = 2; n <= 7; ++n) {
        names.push_back("dance" + std::to_string(n) + ".dat");
        names.push_back("dance" + std::to_string(n) + "b.dat");
    }
    for (const auto& [name, size] : fixedSizes) names.push_back(name);
    ResourcePack* pack = ResourcePack::instance();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(has(name.c_str()));
        auto it = fixedSizes.find(name);
        // Entries with a known size must match it exactly. Every other entry only needs to be
        // non-empty.
        if (it != fixedSizes.end()) EXPECT_EQ(pack->entrySize(name.c_str()), it->second);
        else EXPECT_GT(pack->entrySize(name.c_str()), 0);
    }
    // Every name is unique (the first match would hide a second one).
    std::set<std::string> seen;
    // insert returns false in .second when the name was already seen, so each duplicate fails
    // once.
    for (int k = 0; k < pack->count(); ++k) EXPECT_TRUE(seen.insert(pack->entry(k).name).second) << pack->entry(k).name;
}

// A null check means only the width and the minimum height are tested for that picture.
struct PictureRule {
    const char* name;
    int width;      // exact
    int minHeight;  // at least
    std::function<void(const PcxImage&)> check;
};

// Mean absolute difference between neighbours inside a 256 x 256 texture,
// and across its wrapping edges.
void expectSeamless(const PcxImage& p) {
    double inside = 0, edge = 0;
    int nInside = 0, nEdge = 0;
    // Masking with 255 wraps both coordinates, so at(256, y) reads column 0. This indexing assumes
    // a 256 × 256 picture: (y << 8) | x.
    auto at = [&](int x, int y) { return static_cast<int>(p.pixels[((y & 255) << 8) | (x & 255)]); };
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Each pixel adds its difference to the right neighbour and to the neighbour below.
            const double d = std::abs(at(x, y) - at(x + 1, y)) + std::abs(at(x, y) - at(x, y + 1));
            // Pixels in the last column or last row compare across the wrap, so their sums count
            // as the edge.
            if (x == 255 || y == 255) {
                edge += d;
                ++nEdge;
            } else {
                inside += d;
                ++nInside;
            }
        }
    // The mean across the edge may be at most 1.5 times the inside mean, plus 1. For example, an
    // inside mean of 4 allows an edge mean of up to 7.
    EXPECT_LE(edge / nEdge, 1.5 * inside / nInside + 1.0) << "the texture shows a seam";
}

void expectValuesAtMost(const PcxImage& p, int limit) {
    // Scans all width × height indices. Only the largest one matters.
    const uint8_t mx = *std::max_element(p.pixels, p.pixels + p.width * p.height);
    EXPECT_LE(mx, limit);
}

TEST_F(BuiltArchive, PicturesKeepTheirSizesAndValueRules) {
    // Both tunnel textures must stay in the lower half of the palette and wrap without a seam.
    const auto texture = [](const PcxImage& p) {
        expectValuesAtMost(p, 127);
        expectSeamless(p);
    };
    const std::vector<PictureRule> rules = {
        {"skorvina.pcx", 320, 180,
         [](const PcxImage& p) {
             // The lettering lies inside the band the logo unfolds (rows 0..179).
             int bright = 0;
             for (int y = 0; y < 180; ++y)
                 for (int x = 0; x < 320; ++x) bright += p.pixels[y * 320 + x] >= 64;
             EXPECT_GT(bright, 3000);
         }},
        {"puuro1.pcx", 320, 240, nullptr},
        {"puuro2.pcx", 320, 190, nullptr},
        {"nalle.pcx", 320, 180, nullptr},
        {"tunnel.pcx", 256, 1, nullptr},
        {"tunnel2.pcx", 256, 256,
         [](const PcxImage& p) {
             // Entries 0..31 are the picture's in front of the rays.
             EXPECT_GE(*std::min_element(p.pixels, p.pixels + 65536), 32);
             expectSeamless(p);
         }},
        {"tunnel3.pcx", 256, 256, texture},
        {"tunnel4.pcx", 256, 256, texture},
        {"smoke.pcx", 256, 256, [](const PcxImage& p) { expectSeamless(p); }},
        {"cloud1.pcx", 256, 256,
         [](const PcxImage& p) {
             // Two layers are added and doubled in 8 bits: each stays below 64.
             EXPECT_GE(p.width * p.height, 65345);
             expectValuesAtMost(p, 63);
         }},
        {"cloud2.pcx", 256, 256, [](const PcxImage& p) { expectValuesAtMost(p, 63); }},
        {"kutri.pcx", 320, 290, nullptr},
        {"karhut.pcx", 320, 390,
         [](const PcxImage& p) {
             // Silhouettes (0) and open sky in the rows the scene shows.
             int zero = 0, open = 0;
             // Rows 91 to 389, or 299 rows. Every pixel counts either as silhouette (0) or as
             // open.
             for (int i = 91 * 320; i < 390 * 320; ++i) (p.pixels[i] == 0 ? zero : open)++;
             EXPECT_GT(zero, 10000);
             EXPECT_GT(open, 10000);
         }},
        {"karhut2.pcx", 320, 270,
         [](const PcxImage& p) {
             EXPECT_EQ(p.height, 270);
             expectValuesAtMost(p, 31);
             int key = 0, solid = 0;
             // Rows 25 to 234: 210 rows of 67200 pixels. Both value 3 and every other value must
             // cover more than a fifth of them, 13440 pixels.
             for (int i = 25 * 320; i < 235 * 320; ++i) (p.pixels[i] == 3 ? key : solid)++;
             EXPECT_GT(key, 210 * 320 / 5) << "the rays need see-through room";
             EXPECT_GT(solid, 210 * 320 / 5);
         }},
        {"credits.pcx", 320, 303,
         [](const PcxImage& p) {
             // Page p's row r is picture row p × 38 + r. Rows 0 and 37 must be all 0; rows 1 to 36
             // need over 100 pixels of 200 or more.
             for (int page = 0; page < 8; ++page) {
                 SCOPED_TRACE(page);
                 // Rows 1..36 of a page are pressed into the smoke: bright text
                 // there, nothing on the rows that are never shown.
                 int bright = 0, hidden = 0;
                 for (int r = 0; r < 38; ++r)
                     for (int x = 0; x < 320; ++x) {
                         const uint8_t v = p.pixels[(page * 38 + r) * 320 + x];
                         if (r == 0 || r == 37) hidden += v != 0;
                         else bright += v >= 200;
                     }
                 EXPECT_GT(bright, 100);
                 EXPECT_EQ(hidden, 0);
             }
         }},
    };
    for (const PictureRule& rule : rules) {
        SCOPED_TRACE(rule.name);
        // Each picture is loaded by its entry name, then its size and rule are checked.
        PcxImage p(rule.name);
        EXPECT_EQ(p.width, rule.width);
        EXPECT_GE(p.height, rule.minHeight);
        if (rule.check) rule.check(p);
    }
    // puuro2 is shown with puuro1's palette: the two must agree.
    PcxImage a("puuro1.pcx"), b("puuro2.pcx");
    // Compares all 768 palette bytes, that is 256 RGB triples.
    EXPECT_EQ(0, std::memcmp(a.palette->bytes, b.palette->bytes, 768));
}

TEST_F(BuiltArchive, PaletteStripsAreTrueColourTgaWithLighterUpperHalves) {
    for (const char* name : {"pal1.tga", "pal2.tga", "pal3.tga"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> t = entry(name);
        // The header must be followed by exactly 256 × 256 pixels of 3 bytes each.
        ASSERT_EQ(t.size(), 18u + 196608u);
        EXPECT_EQ(t[0], 0);  // no image ID
        EXPECT_EQ(t[1], 0);  // no colour map
        EXPECT_EQ(t[2], 2);  // uncompressed true colour
        // Width and height are little-endian 16-bit fields at offsets 12 and 14. Byte 16 is the
        // bits per pixel.
        EXPECT_EQ(t[12] | (t[13] << 8), 256);
        EXPECT_EQ(t[14] | (t[15] << 8), 256);
        EXPECT_EQ(t[16], 24);
        for (int r = 0; r < 256; ++r)
            for (int i = 0; i < 128; ++i) {
                // Entry i of the lower half of row r is paired with entry i + 128 of the upper
                // half of the same row.
                const uint8_t* lo = &t[18 + (r * 256 + i) * 3];
                const uint8_t* hi = &t[18 + (r * 256 + 128 + i) * 3];
                for (int k = 0; k < 3; ++k) ASSERT_GE(hi[k], lo[k]) << "row " << r << " entry " << i;
                // The upper sum must be at least 96 higher, capped at 765 (three channels at 255).
                // For example, a lower sum of 700 requires min(765, 796) = 765, which is pure
                // white.
                ASSERT_GE(hi[0] + hi[1] + hi[2], std::min(765, lo[0] + lo[1] + lo[2] + 96)) << "row " << r << " entry " << i;
            }
    }
    // The smoke strip is a brightness ramp: subtracting from a value darkens it.
    const std::vector<uint8_t> smoke = entry("pal2.tga");
    for (int r = 0; r < 256; ++r) {
        int prev = -1;
        for (int i = 0; i < 128; ++i) {
            const uint8_t* c = &smoke[18 + (r * 256 + i) * 3];
            // TGA pixels are stored blue, green, red, so c[2] is red. Red, green and blue are
            // weighted 2:5:1, and this value must not fall across the lower 128 entries of any
            // row.
            const int lum = 2 * c[2] + 5 * c[1] + c[0];
            ASSERT_GE(lum, prev) << "row " << r << " entry " << i;
            prev = lum;
        }
    }
}

// The frames walked as the show walks them; covered pixels of one frame.
struct FrameExtent {
    // The minimums start high and the maximums low, so the first covered span sets all four. maxY
    // starts at -1 because rows are never negative.
    int minX = 1 << 20, maxX = -(1 << 20), minY = 1 << 20, maxY = -1, pixels = 0;
};

FrameExtent walkFrame(const DancerAnimation& a, int k) {
    FrameExtent e;
    const uint8_t* p = a.frameAt(k);
    EXPECT_NE(p, nullptr) << "frame " << k;
    // A missing frame returns the sentinels with 0 pixels, which fails the caller's size check.
    if (!p) return e;
    const uint8_t* end = a.frames + a.framesSize;
    int y = p[0];
    const int endRow = p[1];
    p += 2;
    for (; y < endRow; ++y) {
        // Reading must stay inside the frame data. The check runs before each row's bytes and
        // again after them.
        EXPECT_LT(p, end);
        const int n = *p++;
        if (n == 0) continue;
        int x = *p++;
        for (int i = 0; i < n; ++i) {
            const int len = *p++;
            if (i % 2 == 0 && len > 0) {
                e.minX = std::min(e.minX, x);
                e.maxX = std::max(e.maxX, x + len - 1);
                e.minY = std::min(e.minY, y);
                e.maxY = std::max(e.maxY, y);
                e.pixels += len;
            }
            x += len;
        }
        EXPECT_LE(p, end);
    }
    return e;
}

TEST_F(BuiltArchive, DancersAreMovingFiguresThatStayOnScreen) {
    for (int n = 2; n <= 7; ++n) {
        SCOPED_TRACE("dance" + std::to_string(n));
        DancerAnimation a;
        const std::string frames = "dance" + std::to_string(n) + ".dat", offsets = "dance" + std::to_string(n) + "b.dat";
        a.load(frames.c_str(), offsets.c_str());
        ASSERT_GE(a.offsetsSize, 1024);
        std::set<std::vector<int>> shapes;
        std::vector<int> previous;
        int changes = 0;
        for (int k = 0; k < 256; ++k) {
            SCOPED_TRACE(k);
            const FrameExtent e = walkFrame(a, k);
            // A standing figure of human size.
            ASSERT_GT(e.pixels, 1500);
            EXPECT_LT(e.pixels, 20000);
            EXPECT_GE(e.maxY - e.minY, 100);
            // Inside the band the scenes redraw, and on screen at every offset
            // the scenes use (-40, +90, +20).
            EXPECT_GE(e.minY, 30);
            EXPECT_LE(e.maxY, 209);
            // The figure is drawn 40 pixels left and 90 pixels right of its stored place, so both
            // shifted edges must stay within columns 0 to 319.
            EXPECT_GE(e.minX - 40, 0);
            EXPECT_LE(e.maxX + 90, 319);
            const std::vector<int> shape = {e.minX, e.maxX, e.minY, e.maxY, e.pixels};
            // The first frame always counts as a change, because previous starts empty. The later
            // threshold of 192 means at least three quarters of the frames differ from the one
            // before.
            changes += shape != previous;
            previous = shape;
            shapes.insert(shape);
        }
        // The dances repeat with the beat, but the figure moves from frame to frame.
        EXPECT_GE(shapes.size(), 24u) << "the dancer hardly moves";
        EXPECT_GE(changes, 192) << "the dancer stands still too often";
    }
}

TEST_F(BuiltArchive, SyncTrackIsTheSongsScore) {
    SyncTrack* t = SyncTrack::instance();
    ASSERT_TRUE(t->loaded);
    const TrackData& d = *t->data;
    // As this test reads the header: entry 5 is the order count, entry 1 the channel count and
    // entry 4 the pattern count.
    ASSERT_EQ(d.header[5], 23);
    int total = 0;
    for (int o = 0; o < 23; ++o) total += d.patterns[d.orders[o]].length;
    for (int o : {8, 9, 11, 18, 21}) EXPECT_EQ(d.patterns[d.orders[o]].length, 128) << "order " << o;
    // The rows add up to the main song within one row, and the song as the
    // show decodes it (4609 blocks of 1016 frames) ends within one row too.
    EXPECT_NEAR(total * 107.0, 212400.0, 107.0);
    EXPECT_NEAR(total * 107.0, 4609 * 1016 / 22.05, 107.0);
    // A position at the total length lies past the last order (23). Stepping back 200 ms, more
    // than one row, lands in order 22, the last.
    t->setPosition(static_cast<uint32_t>(total * 107));
    EXPECT_EQ(t->currentOrder(), 23);
    t->setPosition(static_cast<uint32_t>(total * 107 - 200));
    EXPECT_EQ(t->currentOrder(), 22);
    // Cells are empty, a marker or a note.
    int notes = 0;
    const int channels = d.header[1];
    for (int p = 0; p < d.header[4]; ++p)
        for (int ch = 0; ch < channels; ++ch)
            for (int r = 0; r < d.patterns[p].length; ++r) {
                const uint8_t c = d.patterns[p].cells[ch][r];
                // Values 129 to 254 fail. Everything else except 0 and 255 counts as a note.
                EXPECT_TRUE(c == 0 || c == 255 || c <= 128) << int(c);
                notes += c != 0 && c != 255;
            }
    EXPECT_GT(notes, 1000);
}

std::vector<int16_t> decodeMainSongMono(const std::vector<uint8_t>& wav) {
    std::vector<int16_t> l, r;
    // The 94-byte header is skipped, and the rest is decoded as stereo ADPCM blocks into the two
    // channels.
    adpcm_blocks::decodeStereoBlocks(std::vector<uint8_t>(wav.begin() + 94, wav.end()), l, r);
    std::vector<int16_t> mono(l.size());
    // l[i] + r[i] is summed as int, so the sum cannot overflow before the halving.
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<int16_t>((l[i] + r[i]) / 2);
    return mono;
}

// The synthesiser played the score: the kick notes of trckdata.bin are
// where the song's low end hits.
TEST_F(BuiltArchive, MainSongHitsWhereTheScoreHasItsKicks) {
    const std::vector<int16_t> song = decodeMainSongMono(entry("velmorak.wav"));
    SyncTrack* t = SyncTrack::instance();
    const TrackData& d = *t->data;
    double before = 0, after = 0, peak = 0, energy = 0;
    long row = 0;
    // 441 samples at 22050 Hz.
    const size_t window = 441;  // 20 ms
    for (int o = 0; o < 23; ++o) {
        const TrackPattern& p = d.patterns[d.orders[o]];
        for (int r = 0; r < p.length; ++r, ++row) {
            // Only channel 0 is read, and empty cells and markers are skipped.
            if (p.cells[0][r] == 0 || p.cells[0][r] == 255) continue;
            // Row to sample: row × 107 ms × 22.05 samples per ms. For example, row 10 is 1070 ms,
            // or 23593.5, which rounds to sample 23594.
            const size_t start = static_cast<size_t>(std::llround(row * 107.0 * 22.05));
            // Kicks whose window before or after would leave the song are skipped.
            if (start < window || start + window > song.size()) continue;
            for (size_t i = 0; i < window; ++i) {
                before += std::abs(song[start - window + i]);
                after += std::abs(song[start + i]);
            }
        }
    }
    for (int16_t s : song) {
        peak = std::max(peak, std::abs(static_cast<double>(s)));
        energy += static_cast<double>(s) * s;
    }
    // Summed over every kick, the 20 ms after must carry more than three times the amplitude of
    // the 20 ms before.
    EXPECT_GT(after, 3.0 * before);
    EXPECT_LT(peak, 32767.0) << "the song clips";
    // Mixed with headroom, yet loud enough: about -12 dBFS RMS.
    const double rmsDb = 20.0 * std::log10(std::sqrt(energy / song.size()) / 32767.0);
    EXPECT_GT(rmsDb, -14.0) << "the song is too quiet";
    EXPECT_LT(rmsDb, -10.0) << "the song is too loud";
}

// The stream restarts the end song once more than 775000 bytes are used:
// the join must be no larger a jump than the song makes inside itself.
TEST_F(BuiltArchive, EndSongLoopsWithoutAJump) {
    const std::vector<uint8_t> wav = entry("end.wav");
    std::vector<uint8_t> data(wav.begin() + 94, wav.end());
    // The stream data after the 94-byte header.
    ASSERT_EQ(data.size(), 776192u);
    // Zero padding gives the last decode, which starts just under 775000, bytes to read past the
    // end of the data.
    data.resize(data.size() + 2048, 0);
    AdpcmState st;
    resetDecoder(st);
    std::vector<int16_t> samples, buf(2048);
    int32_t readOffset = 0;
    int calls = 0;
    // Mirrors the stream: whole 2048-sample buffers are decoded until the read offset passes
    // 775000. decodeMono returns how many bytes it consumed.
    while (readOffset <= 775000) {
        readOffset += decodeMono(st, data.data() + readOffset, buf.data());
        samples.insert(samples.end(), buf.begin(), buf.end());
        ++calls;
    }
    EXPECT_EQ(calls, 754);
    // Restarting means a fresh decoder state at byte 0. The first sample of that buffer follows
    // the last sample played.
    resetDecoder(st);
    decodeMono(st, data.data(), buf.data());
    int maxStep = 0;
    for (size_t i = 1; i < samples.size(); ++i) maxStep = std::max(maxStep, std::abs(samples[i] - samples[i - 1]));
    const int join = std::abs(buf[0] - samples.back());
    EXPECT_LE(join, maxStep);
    // And the join is as smooth as a typical step of the song around it.
    int localMax = 0;
    // The largest step over the 200 samples before the join and the 199 steps after it. The join
    // may exceed it by at most 16.
    for (size_t i = samples.size() - 200; i < samples.size(); ++i)
        localMax = std::max(localMax, std::abs(samples[i] - samples[i - 1]));
    for (size_t i = 1; i < 200; ++i) localMax = std::max(localMax, std::abs(buf[i] - buf[i - 1]));
    EXPECT_LE(join, localMax + 16);
    // The restarted song is the song from its start again.
    for (size_t i = 0; i < 2048; ++i) ASSERT_EQ(buf[i], samples[i]) << i;
}

struct Probe {
    std::string codec;
    int channels = 0, rate = 0;
    double duration = 0;
};

Probe ffprobe(const fs::path& file) {
    // ffprobe prints one key=value line per requested field. Fields it does not print keep their
    // defaults in Probe, and a failed popen returns the empty Probe.
    const std::string cmd = "ffprobe -v error -show_entries stream=codec_name,channels,sample_rate:format=duration "
                            "-of default=noprint_wrappers=1 '" + file.string() + "'";
    Probe p;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return p;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        auto value = [&](const char* key) -> std::string {
            const std::string k = std::string(key) + "=";
            // rfind(k, 0) == 0 is a prefix test. The value runs to the last character before the
            // CR or LF, so "sample_rate=22050\n" gives "22050".
            return s.rfind(k, 0) == 0 ? s.substr(k.size(), s.find_last_not_of("\r\n") + 1 - k.size()) : "";
        };
        if (!value("codec_name").empty()) p.codec = value("codec_name");
        if (!value("channels").empty()) p.channels = std::stoi(value("channels"));
        if (!value("sample_rate").empty()) p.rate = std::stoi(value("sample_rate"));
        if (!value("duration").empty()) p.duration = std::stod(value("duration"));
    }
    pclose(f);
    return p;
}

TEST_F(BuiltArchive, FfprobeReadsBothSongs) {
    // Skips rather than fails when the tool is absent.
    if (!testpc::installed("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    struct Case {
        const char* name;
        int channels;
        double seconds;
    };
    for (const Case c : {Case{"velmorak.wav", 2, 212.4}, Case{"end.wav", 1, 70.0}}) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = entry(c.name);
        const fs::path file = dir_ / c.name;
        // ffprobe needs a real file, so the entry is written into dir_ under its own name.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        const Probe p = ffprobe(file);
        EXPECT_EQ(p.codec, "adpcm_ima_wav");
        EXPECT_EQ(p.channels, c.channels);
        EXPECT_EQ(p.rate, 22050);
        // Durations must match 212.4 s and 70 s to within 0.3 s.
        EXPECT_NEAR(p.duration, c.seconds, 0.3);
    }
}

struct FontChar {
    int x = 0, y = 0, width = 0, height = 0, xoffset = 0, yoffset = 0, xadvance = 0;
};

TEST_F(BuiltArchive, FontDescriptorReadsAsTheScrollerReadsIt) {
    const std::vector<uint8_t> raw = entry("futura.fnt");
    std::istringstream in(std::string(raw.begin(), raw.end()));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        // The line plus its terminator must stay under 150 bytes.
        EXPECT_LT(line.size() + 1, 150u) << "a line must fit the 150-byte buffer: " << line;
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 5u);
    int lineHeight = -1, scaleW = -1, scaleH = -1, pages = -1;
    ASSERT_EQ(std::sscanf(lines[1].c_str(),
                          "common lineHeight=%d base=%*d scaleW=%d scaleH=%d pages=%d packed=%*d alphaChnl=%*d "
                          "redChnl=%*d greenChnl=%*d blueChnl=%*d",
                          &lineHeight, &scaleW, &scaleH, &pages),
              4);
    EXPECT_EQ(scaleW, 256);
    EXPECT_EQ(pages, 1);
    char file[16] = {};
    // %15s stops at whitespace and may take the closing quote with it. The next line cuts the name
    // there, and file has room for 15 characters plus the terminator.
    ASSERT_EQ(std::sscanf(lines[2].c_str(), "page id=%*d file=\"%15s\"", file), 1);
    if (char* q = std::strchr(file, '"')) *q = 0;
    EXPECT_LE(std::strlen(file), 14u);
    int count = 0;
    ASSERT_EQ(std::sscanf(lines[3].c_str(), "chars count=%d", &count), 1);
    // The char lines and the kernings count line must all be present.
    ASSERT_GE(lines.size(), static_cast<size_t>(4 + count + 1));
    std::map<int, FontChar> chars;
    for (int i = 0; i < count; ++i) {
        const char* l = lines[static_cast<size_t>(4 + i)].c_str();
        int id = 0;
        FontChar c;
        ASSERT_EQ(std::sscanf(l, "char id=%d", &id), 1) << l;
        ASSERT_EQ(std::sscanf(l,
                              "char id=%*d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=%*d "
                              "chnl=%*d",
                              &c.x, &c.y, &c.width, &c.height, &c.xoffset, &c.yoffset, &c.xadvance),
                  7)
            << l;
        EXPECT_TRUE(id >= 0 && id <= 254) << l;
        chars[id] = c;
    }
    int kernings = -1;
    ASSERT_EQ(std::sscanf(lines[static_cast<size_t>(4 + count)].c_str(), "kernings count=%d", &kernings), 1);
    for (int i = 0; i < kernings; ++i) {
        const std::string& l = lines[static_cast<size_t>(5 + count + i)];
        int first = 0, second = 0, amount = 0;
        ASSERT_GT(l.size(), 36u);
        // Kerning numbers are read at fixed columns 14, 25 and 36, not by key. "kerning first=" is
        // exactly 14 characters, so the fields must keep that padding.
        ASSERT_EQ(std::sscanf(l.c_str() + 14, "%d", &first), 1) << l;
        ASSERT_EQ(std::sscanf(l.c_str() + 25, "%d", &second), 1) << l;
        ASSERT_EQ(std::sscanf(l.c_str() + 36, "%d", &amount), 1) << l;
        EXPECT_TRUE(chars.count(first) && chars.count(second)) << l;
        EXPECT_NE(amount, 0) << l;
    }

    // The page: 256 wide, every glyph inside it, with something drawn.
    ASSERT_TRUE(has(file)) << file;
    // The page picture is loaded by the name from the page line.
    PcxImage page(file);
    EXPECT_EQ(page.width, 256);
    // The scroller's text uses the codes 33..122 (a space is its own 8 pixels).
    for (int code = 33; code <= 122; ++code) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(chars.count(code));
        const FontChar& c = chars[code];
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        EXPECT_LE(c.x + c.width, 256);
        // Every glyph's rectangle must lie inside the page.
        EXPECT_LE(c.y + c.height, page.height);
        // Drawn at row 210 + yoffset + j, a glyph must stay within rows 210..238.
        EXPECT_GE(c.yoffset, 0);
        // A glyph drawn from row 210 + yoffset fills rows up to 209 + yoffset + height. Keeping
        // that at 238 or less means yoffset + height is at most 29.
        EXPECT_LE(c.yoffset + c.height, 29);
        EXPECT_GT(c.xadvance, 0);
        int lit = 0;
        for (int j = 0; j < c.height; ++j)
            for (int k = 0; k < c.width; ++k) lit += page.pixels[(c.y + j) * 256 + c.x + k] > 128;
        EXPECT_GT(lit, 0);
    }
    // Lines of the scroller rise 20 rows apart: the letters must fit that.
    int top = 99, bottom = 0;
    // The span covers every char in the file, not only codes 33 to 122.
    for (const auto& [code, c] : chars) {
        top = std::min(top, c.yoffset);
        bottom = std::max(bottom, c.yoffset + c.height);
    }
    EXPECT_LE(bottom - top, 20);
}

}  // namespace
