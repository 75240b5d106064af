// The show on cards placed by the user's own ULTRASND and BLASTER: the built
// program finds the card where the variable says, the play position advances
// at the card's rate and the sound is the song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "assets/resource_pack.h"
#include "audio/adpcm.h"
#include "support/audio_fakes.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
const std::string kBin = VELMORAK_BINARY_DIR;

// The main song decoded as the stream does: left and right channels.
void decodeMainSong(std::vector<int16_t>& left, std::vector<int16_t>& right) {
    const std::string path = kBin + "/velmorak.dat";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<PackEntry> entries;
    std::string why;
    ASSERT_TRUE(ResourcePack::readDirectory(f, static_cast<int64_t>(bytes.size()), entries, why)) << why;
    std::fclose(f);
    const PackEntry* e = nullptr;
    for (const auto& x : entries)
        if (std::strcmp(x.name, "velmorak.wav") == 0) e = &x;
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> data(bytes.begin() + e->offset + 94, bytes.begin() + e->offset + e->size);
    data.resize(data.size() + 8192, 0);
    AdpcmState s;
    resetDecoder(s);
    int16_t l[2048], r[2048];
    // A minute of the song is more than the runs play.
    for (size_t offset = 0; left.size() < 22050u * 60;) {
        offset += static_cast<size_t>(decodeStereo(s, data.data() + offset, l, r));
        left.insert(left.end(), l, l + 2048);
        right.insert(right.end(), r, r + 2048);
    }
}

std::vector<double> wavLeft(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> out;
    for (size_t i = 44; i + 3 < b.size(); i += 4)
        out.push_back(static_cast<int16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8)));
    return out;
}

// The song at `rate` song samples a second, read at 44 100 Hz by linear
// interpolation from song sample `lag` on.
double songAt(const std::vector<double>& song, double rate, double lag, size_t j) {
    const double x = lag + j * rate / 44100.0;
    const size_t k = static_cast<size_t>(x);
    if (k + 1 >= song.size()) return 0;
    return song[k] + (song[k + 1] - song[k]) * (x - k);
}

// The best correlation of a stretch of output with the song over song lags
// [lo, hi], refined to a tenth of a sample; `lag` gets the best one.
double bestCorrelation(const std::vector<double>& out, size_t from, size_t n, const std::vector<double>& song,
                       double rate, double lo, double hi, double& lag) {
    auto corr = [&](double at) {
        double sxy = 0, sxx = 0, syy = 0;
        for (size_t j = from; j < from + n; ++j) {
            const double y = songAt(song, rate, at, j - from);
            sxy += out[j] * y;
            sxx += out[j] * out[j];
            syy += y * y;
        }
        return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
    };
    double best = -1;
    for (double at = std::max(0.0, lo); at <= hi; at += 1) {
        const double c = corr(at);
        if (c > best) best = c, lag = at;
    }
    const double coarse = lag;
    for (double at = coarse - 1; at <= coarse + 1; at += 0.1) {
        const double c = corr(at);
        if (c > best) best = c, lag = at;
    }
    return best;
}

struct Setting {
    const char* name;
    const char* ultrasnd;  // nullptr: unset
    const char* blaster;
    bool noGus;
    double unitsPerMs;  // play position units per ms of emulated time
    double songRate;    // song samples per second the card plays
    bool mono;          // the GF1 plays (left + right) / 2
};

class CardSettingsRun : public ::testing::TestWithParam<Setting> {};

TEST_P(CardSettingsRun, ShowFindsTheCardWhereTheUserPutItAndPlaysTheSong) {
    const Setting& c = GetParam();
    audiotest::ScopedEnv gus("ULTRASND", c.ultrasnd);
    audiotest::ScopedEnv sb("BLASTER", c.blaster);
    const std::string base = (fs::temp_directory_path() / ("velmorak-cards-" + std::to_string(getpid()) + c.name)).string();
    std::vector<std::string> args = {"--headless", "--seconds", "14", "--trace", base + ".csv", "--wav", base + ".wav"};
    if (c.noGus) args.push_back("--no-gus");
    const testpc::ProgramRun run = testpc::runProgram(kBin + "/velmorak", args, kBin);
    ASSERT_EQ(run.exitCode, 0);

    // The position runs at the card's rate from the start of the music on.
    std::ifstream trace(base + ".csv");
    std::string line;
    std::getline(trace, line);
    double firstMs = -1, firstPos = 0, lastMs = 0, lastPos = 0;
    while (std::getline(trace, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream s(line);
        uint64_t frame;
        double ms, pos;
        s >> frame >> ms >> pos;
        if (pos > 0 && ms > 3000 && firstMs < 0) firstMs = ms, firstPos = pos;
        lastMs = ms;
        lastPos = pos;
    }
    std::remove((base + ".csv").c_str());
    ASSERT_GT(firstMs, 0) << "the position never advanced";
    ASSERT_GT(lastMs, firstMs + 8000);
    EXPECT_NEAR((lastPos - firstPos) / (lastMs - firstMs), c.unitsPerMs, c.unitsPerMs * 0.001);

    // The sound is the song, second after second.
    std::vector<int16_t> l, r;
    decodeMainSong(l, r);
    std::vector<double> song(l.size());
    for (size_t i = 0; i < l.size(); ++i) song[i] = c.mono ? (l[i] + r[i]) / 2 : l[i];
    const std::vector<double> out = wavLeft(base + ".wav");
    std::remove((base + ".wav").c_str());
    ASSERT_GT(out.size(), 44100u * 13);
    // The music starts within 3 s of the run: the song's lag is found there,
    // then each second must follow on from it.
    double lag = 0;
    const double first = bestCorrelation(out, 44100u * 4, 4410, song, c.songRate, c.songRate * 0.5,
                                         c.songRate * 4, lag);
    EXPECT_GT(first, 0.98);
    for (int second = 5; second < 13; ++second) {
        SCOPED_TRACE(second);
        const double expected = lag + c.songRate * (second - 4);
        double at = 0;
        EXPECT_GT(bestCorrelation(out, 44100u * second, 4410, song, c.songRate, expected - 2, expected + 2, at), 0.98);
        EXPECT_NEAR(at, expected, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cards, CardSettingsRun,
    ::testing::Values(Setting{"BlasterOnDma3", nullptr, "A220 I5 D3 T6", true, 43.478, 1e6 / 46.0, false},
                      Setting{"UltrasoundOnDma1", "240,1,1,7,7", nullptr, false, 44.1, 22050.0, true}),
    [](const ::testing::TestParamInfo<Setting>& info) { return info.param.name; });

}  // namespace
