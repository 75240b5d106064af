// The whole show, run as the built program in virtual time on each card, and
// checked as a viewer would: the trace says which scene shows when, the WAV
// says what was heard.  One run per card, shared by every test that needs it
// (across the test processes too: support/shared_run.h keeps it in the build
// directory).
#include <gtest/gtest.h>
#include <unistd.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/resource_pack.h"
#include "audio/adpcm.h"
#include "support/run_program.h"
#include "support/show_runs.h"
#include "support/trace.h"
#include "sync/sync_track.h"

namespace {

namespace fs = std::filesystem;
const std::string kBin = VELMORAK_BINARY_DIR;

using RunResult = testpc::ProgramRun;

// Runs velmorak in the build directory, where velmorak.dat is.
RunResult runShow(const std::vector<std::string>& args) {
    return testpc::runProgram(kBin + "/velmorak", args, kBin);
}

using testpc::TraceRow;

std::vector<int16_t> readWavLeft(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> left;
    if (bytes.size() < 44) return left;
    for (size_t i = 44; i + 3 < bytes.size(); i += 4)
        left.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return left;
}

// The archive beside the program, read with the show's own checked readers.
struct Archive {
    std::vector<PackEntry> entries;
    std::vector<uint8_t> bytes;

    Archive() {
        std::string path = kBin + "/velmorak.dat";
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        FILE* f = std::fopen(path.c_str(), "rb");
        std::string why;
        EXPECT_TRUE(f && ResourcePack::readDirectory(f, static_cast<int64_t>(bytes.size()), entries, why)) << why;
        if (f) std::fclose(f);
    }
    const PackEntry* find(const char* name) const {
        for (const auto& e : entries)
            if (std::strcmp(e.name, name) == 0) return &e;
        return nullptr;
    }
};

const Archive& archive() {
    static Archive a;
    return a;
}

// A song as the stream decodes it: main song to mono (left + right) / 2 for
// the GF1, or 8-bit left bytes for the Sound Blaster.
// A song entry's data past its 94-byte header, with a zero margin for the
// decoder's reads past the end.
std::vector<uint8_t> songData(const char* name) {
    const PackEntry* e = archive().find(name);
    EXPECT_NE(e, nullptr);
    if (!e) return std::vector<uint8_t>(8192, 0);
    std::vector<uint8_t> data(archive().bytes.begin() + e->offset + 94, archive().bytes.begin() + e->offset + e->size);
    data.resize(data.size() + 8192, 0);
    return data;
}

std::vector<int16_t> decodeMainLeftOrMono(bool mono) {
    std::vector<uint8_t> data = songData("velmorak.wav");
    AdpcmState s;
    resetDecoder(s);
    std::vector<int16_t> out;
    int16_t l[2048], r[2048];
    size_t offset = 0;
    while (offset + 4072 < 4719616) {
        offset += static_cast<size_t>(decodeStereo(s, data.data() + offset, l, r));
        for (int i = 0; i < 2048; ++i) out.push_back(mono ? static_cast<int16_t>((l[i] + r[i]) / 2) : l[i]);
    }
    return out;
}

// The end song's loop: 754 calls of 2048 samples, then it starts again.
std::vector<int16_t> decodeEndLoop() {
    std::vector<uint8_t> data = songData("end.wav");
    AdpcmState s;
    resetDecoder(s);
    std::vector<int16_t> out;
    int16_t m[2048];
    size_t offset = 0;
    while (offset <= 775000) {
        offset += static_cast<size_t>(decodeMono(s, data.data() + offset, m));
        out.insert(out.end(), m, m + 2048);
    }
    return out;
}

// The GF1 plays each song sample at every second output sample, linearly
// interpolated in between at a fraction fixed by when the voice started.  So
// the even output samples of a faithful stream lie between two neighbouring
// song samples.  Finds the lag that fits and counts the samples that do not.
struct Fit {
    long lag = -1;
    size_t checked = 0, misses = 0;
};

Fit fitGf1(const std::vector<int16_t>& out, size_t outFrom, size_t outTo, const std::vector<int16_t>& song,
           long lagLo, long lagHi) {
    auto inside = [&](size_t j, long lag) {
        long k = static_cast<long>(j / 2) - lag;
        if (k < 0 || k + 1 >= static_cast<long>(song.size())) return false;
        int a = song[static_cast<size_t>(k)], b = song[static_cast<size_t>(k + 1)];
        int v = out[j];
        return v >= std::min(a, b) - 2 && v <= std::max(a, b) + 2;
    };
    Fit best;
    size_t bestHits = 0;
    for (long lag = lagLo; lag <= lagHi; ++lag) {
        size_t hits = 0;
        for (size_t j = outFrom; j < outFrom + 4000 && j < outTo; j += 2) hits += inside(j, lag);
        if (hits > bestHits) {
            bestHits = hits;
            best.lag = lag;
        }
    }
    for (size_t j = outFrom; j < outTo; j += 2) {
        ++best.checked;
        if (!inside(j, best.lag)) ++best.misses;
    }
    return best;
}

// One run per card (support/show_runs.h), read once per process.
struct CardRun {
    RunResult result;
    std::vector<TraceRow> rows;
    std::string wav;
    fs::path frames;
};

constexpr int kRunSeconds = testpc::kShowRunSeconds;
constexpr int kFrameStep = testpc::kShowRunFrameStep;

const CardRun& cardRun(bool gus) {
    static std::map<bool, std::unique_ptr<CardRun>> runs;
    auto& slot = runs[gus];
    if (!slot) {
        slot = std::make_unique<CardRun>();
        const testpc::SharedRun& run = testpc::showRun(gus);
        EXPECT_FALSE(run.dir.empty()) << "no folder for the shared run under " << kBin;
        slot->result = run.result;
        slot->rows = testpc::readTrace(run.file("trace.csv"));
        slot->wav = run.file("sound.wav");
        slot->frames = run.dir / "frames";
    }
    return *slot;
}

class EndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(EndToEnd, ScheduleRunsFromTheLogoToTheEndScroller) {
    const CardRun& run = cardRun(GetParam());
    ASSERT_EQ(run.result.exitCode, 0);
    ASSERT_GT(run.rows.size(), 1000u);

    // Where a scene is entered: the effect changes, or its ticks restart.
    std::vector<std::pair<uint32_t, std::string>> entries;
    std::string effect = "none";
    int32_t ticks = 0;
    for (const TraceRow& r : run.rows) {
        if (r.effect == "none") continue;
        if (r.effect != effect || r.ticks < ticks) {
            entries.emplace_back(r.order, r.effect);
            EXPECT_EQ(r.ticks, 0) << "frame " << r.frame << " enters " << r.effect;
        }
        effect = r.effect;
        ticks = r.ticks;
    }
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0, "logo"}, {4, "tunnel"}, {12, "plasma"}, {14, "rotozoom"}, {16, "tunnel"}, {18, "logo"},
        {19, "zoom"}, {20, "tunnel"}, {22, "endpic"}, {23, "endscroll"}};
    EXPECT_EQ(entries, expected);

    // The sync track's rows last 107 ms, rounded to the nearest row; the main
    // song's 23 orders are 64, 64, 64, 64, 96, 64, 64, 96, 128, 128, 96, 128,
    // 64, 96, 64, 96, 64, 64, 128, 96, 64, 128 and 65 rows long.  Order k
    // starts at the row the lengths before it add up to, n, so at the first
    // whole millisecond from (n - 0.5) x 107 on: order 1 at 63.5 x 107 =
    // 6794.5, so 6795 ms, and so on up to order 23 (the end song) at
    // 1984.5 x 107 = 212341.5, so 212342 ms.
    const std::vector<uint32_t> orderStartMs = {
        0,      6795,   13643,  20491,  27339,  37611,  44459,  51307,  61579,  75275,  88971,  99243,
        112939, 119787, 130059, 136907, 147179, 154027, 160875, 174571, 184843, 191691, 205387, 212342};
    size_t checked = 0;
    for (const TraceRow& r : run.rows) {
        if (r.effect == "none" || r.songMs >= orderStartMs.back()) continue;
        // Song time is the play position at 44 100 units a second.
        ASSERT_EQ(r.songMs, static_cast<uint32_t>(r.position * static_cast<double>(0.022675737738609314f)))
            << "frame " << r.frame;
        const uint32_t order = static_cast<uint32_t>(
            std::upper_bound(orderStartMs.begin(), orderStartMs.end(), r.songMs) - orderStartMs.begin() - 1);
        ASSERT_EQ(r.order, order) << "frame " << r.frame << " at song time " << r.songMs << " ms";
        ++checked;
    }
    EXPECT_GT(checked, 10000u);
    // Rows, worked out the same way: row t of the song spans the song times
    // from (t - 0.5) x 107 to (t + 0.5) x 107 ms.
    struct RowCase {
        uint32_t fromMs, toMs, order;
        int32_t row;
    };
    const RowCase rows[] = {
        {6688, 6794, 0, 63},         // song row 63, the last of order 0
        {6795, 6901, 1, 0},          // song row 64
        {27339, 27445, 4, 0},        // song row 256: the tunnel's first
        {99992, 100098, 11, 7},      // song row 935 = 928 + 7
        {212235, 212341, 22, 64},    // song row 1984, the last of the 65 of order 22
    };
    for (const RowCase& c : rows) {
        int frames = 0;
        for (const TraceRow& r : run.rows)
            if (r.effect != "none" && r.songMs >= c.fromMs && r.songMs <= c.toMs) {
                EXPECT_EQ(r.order, c.order) << "frame " << r.frame << " at song time " << r.songMs << " ms";
                EXPECT_EQ(r.row, c.row) << "frame " << r.frame << " at song time " << r.songMs << " ms";
                ++frames;
            }
        EXPECT_GE(frames, 5) << "song time " << c.fromMs << " to " << c.toMs << " ms";
    }
    EXPECT_EQ(run.rows.back().effect, "endscroll");
    // A full pass of the end scroller: 131 lines, one every 20 frames.
    const auto scrollerFrames = std::count_if(run.rows.begin(), run.rows.end(),
                                              [](const TraceRow& r) { return r.effect == "endscroll"; });
    EXPECT_GE(scrollerFrames, 131 * 20);
}

TEST_P(EndToEnd, PlayPositionRunsAtTheCardsRate) {
    const CardRun& run = cardRun(GetParam());
    ASSERT_EQ(run.result.exitCode, 0);
    const TraceRow* first = nullptr;
    for (const TraceRow& r : run.rows)
        if (r.position > 0 && r.timeMs > 2000) {
            first = &r;
            break;
        }
    ASSERT_NE(first, nullptr);
    const TraceRow& last = run.rows.back();
    const double unitsPerMs = (double(last.position) - first->position) / (last.timeMs - first->timeMs);
    // The GF1 counts 44 100 units a second of music; the Sound Blaster counts
    // the bytes it has played, 43 478 a second.
    const double expected = GetParam() ? 44.1 : 43.478;
    EXPECT_NEAR(unitsPerMs, expected, expected * 0.001);
}

TEST_P(EndToEnd, SoundIsTheSongWithoutGapsOrRepeats) {
    const CardRun& run = cardRun(GetParam());
    ASSERT_EQ(run.result.exitCode, 0);
    std::vector<int16_t> out = readWavLeft(run.wav);
    ASSERT_GE(out.size(), static_cast<size_t>(44100) * (kRunSeconds - 1));
    const size_t songEnd = 44100 * 200;  // well inside the main song
    if (GetParam()) {
        std::vector<int16_t> song = decodeMainLeftOrMono(true);
        Fit fit = fitGf1(out, 44100 * 2, songEnd, song, 0, 44100);
        ASSERT_GE(fit.lag, 0);
        EXPECT_EQ(fit.misses, 0u) << "lag " << fit.lag;
    } else {
        // 8-bit stereo at 21 739 frames a second, band-limited to 44 100 Hz
        // (the DAC's exact frames are checked at the card): every second of
        // output is the 8-bit song at one fixed lag, so nothing is lost or
        // played twice.
        std::vector<int16_t> song = decodeMainLeftOrMono(false);
        const double framesPerSample = (1e6 / 23.0 / 2.0) / 44100.0;
        auto level = [&](double x) {
            const long k = static_cast<long>(std::floor(x));
            if (k < 0 || k + 1 >= static_cast<long>(song.size())) return 0.0;
            const double a = ((song[static_cast<size_t>(k)] + 32767) >> 8) * 256 - 32640;
            const double b = ((song[static_cast<size_t>(k + 1)] + 32767) >> 8) * 256 - 32640;
            return a + (b - a) * (x - static_cast<double>(k));
        };
        auto correlation = [&](size_t from, size_t n, double lag) {
            double sxy = 0, sxx = 0, syy = 0;
            for (size_t j = from; j < from + n; ++j) {
                const double y = level(static_cast<double>(j) * framesPerSample - lag);
                sxy += out[j] * y;
                sxx += double(out[j]) * out[j];
                syy += y * y;
            }
            return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
        };
        double bestLag = -1, best = -1;
        for (double lag = 0; lag <= 30000; lag += 1) {
            const double c = correlation(44100 * 2, 3000, lag);
            if (c > best) best = c, bestLag = lag;
        }
        for (double lag = bestLag - 1; lag <= bestLag + 1; lag += 0.05) {
            const double c = correlation(44100 * 2, 3000, lag);
            if (c > best) best = c, bestLag = lag;
        }
        for (size_t second = 2; second < songEnd / 44100; ++second)
            ASSERT_GT(correlation(44100 * second, 44100, bestLag), 0.99) << "second " << second << ", lag " << bestLag;
    }
}

TEST(EndToEndEndSong, EndSongTakesOverAndLoopsSeamlesslyOnTheGf1) {
    const CardRun& run = cardRun(true);
    ASSERT_EQ(run.result.exitCode, 0);
    double switchMs = -1;
    for (const TraceRow& r : run.rows)
        if (r.order == 23) {
            switchMs = r.timeMs;
            break;
        }
    ASSERT_GT(switchMs, 0);
    std::vector<int16_t> out = readWavLeft(run.wav);
    std::vector<int16_t> loop = decodeEndLoop();
    ASSERT_EQ(loop.size(), 754u * 2048u);
    std::vector<int16_t> twice(loop);
    twice.insert(twice.end(), loop.begin(), loop.end());
    // The end song starts within a half of the ring after the switch and must
    // run through its restart point (1 544 192 samples later) without a seam.
    const size_t from = static_cast<size_t>((switchMs / 1000.0 + 0.5) * 44100);
    const size_t to = out.size() - 4410;
    ASSERT_GT(to, from + 2 * 1544192u + 44100) << "the run must cover a whole loop of the end song";
    const long lagGuess = static_cast<long>(from / 2);
    Fit fit = fitGf1(out, from, to, twice, lagGuess - 22050, lagGuess + 22050);
    ASSERT_GE(fit.lag, 0);
    EXPECT_EQ(fit.misses, 0u) << "lag " << fit.lag;
}

INSTANTIATE_TEST_SUITE_P(Cards, EndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gf1" : "SoundBlaster"; });

// What a viewer sees: every scene draws the band of rows 30 to 209 and leaves
// the rows above and below black.
TEST(EndToEndFrames, ScenesFillTheBandAndLeaveTheBordersBlack) {
    const CardRun& run = cardRun(true);
    ASSERT_EQ(run.result.exitCode, 0);
    const std::vector<TraceRow>& rows = run.rows;
    const fs::path dir = run.frames;
    std::map<uint32_t, int> checkedPerOrder;
    for (const TraceRow& row : rows) {
        // Past the fades-in (logo and closing picture 65 ticks, end picture
        // 143) the band shows the picture; the logo folds to its top row,
        // which may be black, from tick 751 on (the picture swap of orders 2
        // and 3 does not fold).
        if (row.frame % kFrameStep != 0 || row.effect == "none" || row.ticks < 150 || row.order > 22) continue;
        if (row.effect == "logo" && row.order != 2 && row.order != 3 && row.ticks > 750) continue;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(row.frame));
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / name).c_str())) << name;
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << name;
        ASSERT_EQ(image.width, 320u);
        ASSERT_EQ(image.height, 240u);
        size_t borderLit = 0, bandLit = 0;
        for (uint32_t y = 0; y < 240; ++y)
            for (uint32_t x = 0; x < 320; ++x) {
                const uint8_t* p = &rgb[(y * 320 + x) * 3];
                const bool lit = p[0] | p[1] | p[2];
                (y < 30 || y >= 210 ? borderLit : bandLit) += lit;
            }
        EXPECT_EQ(borderLit, 0u) << name << " (order " << row.order << ", " << row.effect << ")";
        EXPECT_GT(bandLit, 320u * 180u / 4) << name << " (order " << row.order << ", " << row.effect << ")";
        ++checkedPerOrder[row.order];
    }
    for (uint32_t order = 0; order <= 22; ++order) EXPECT_GT(checkedPerOrder[order], 0) << "order " << order;
}

// An hour of virtual time: the position still advances and memory stays flat.
TEST(EndToEndLong, AnHourOfShowKeepsPlayingInFlatMemory) {
    std::string trace = (fs::temp_directory_path() / ("velmorak-hour-" + std::to_string(getpid()) + ".csv")).string();
    RunResult shortRun = runShow({"--headless", "--seconds", "300"});
    RunResult hour = runShow({"--headless", "--seconds", "3600", "--trace", trace});
    ASSERT_EQ(hour.exitCode, 0);
    std::vector<TraceRow> rows = testpc::readTrace(trace);
    std::remove(trace.c_str());
    ASSERT_FALSE(rows.empty());
    const TraceRow& last = rows.back();
    EXPECT_GT(last.timeMs, 3599000.0);
    const TraceRow* minuteBefore = nullptr;
    for (const TraceRow& r : rows)
        if (r.timeMs >= last.timeMs - 60000) {
            minuteBefore = &r;
            break;
        }
    ASSERT_NE(minuteBefore, nullptr);
    EXPECT_NEAR(double(last.position) - minuteBefore->position, (last.timeMs - minuteBefore->timeMs) * 44.1, 44100.0);
    EXPECT_EQ(last.order, 23u);
    EXPECT_EQ(last.effect, "endscroll");
    EXPECT_LT(hour.maxRssKb - shortRun.maxRssKb, 4 * 1024) << "short " << shortRun.maxRssKb << " KB, hour "
                                                          << hour.maxRssKb << " KB";
}

}  // namespace
