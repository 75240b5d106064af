// The built program end to end: a capture of 20 s checked with ffprobe and
// against the song, and --from against the shared run from the start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/frontends/capture.h"
#include "host/machine/machine.h"
#include "support/run_program.h"
#include "support/show_runs.h"
#include "support/trace.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = VELMORAK_BINARY_DIR;

using testpc::TraceRow;

struct Result {
    int code = -1;
    std::string output;
    double seconds = 0;
};

// Runs a shell command in the build directory (velmorak.dat is there).
Result run(const std::string& command) {
    const auto t0 = std::chrono::steady_clock::now();
    const testpc::ShellRun r = testpc::shell("cd '" + kBin + "' && " + command + " 2>&1");
    return {r.exitCode, r.output, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()};
}

std::vector<int16_t> decodeAudio(const fs::path& file, const std::string& extra = "") {
    Result r = run("ffmpeg -v error -i '" + file.string() + "' " + extra + " -map 0:a:0 -f s16le -ac 2 - > '" +
                file.string() + ".pcm'");
    std::ifstream in(file.string() + ".pcm", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// Normalised correlation of the left channels of a and b over n frames.
double correlation(const int16_t* a, const std::vector<double>& b, size_t bAt, size_t n) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = a[2 * i], y = b[bAt + i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmorak-e2e-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A file output on a full disk: the show runs to its end, then the program
// exits 2 with one line naming the file and the reason.
TEST_F(EndToEnd, FullDiskForAnOutputIsExitTwoWithTheFileNamed) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_directories(dir_ / "frames");
    const fs::path png = dir_ / "frames" / "frame-000000.png";
    fs::create_symlink("/dev/full", png);
    struct Case { std::string option; std::string named; };
    const Case cases[] = {
        {"--wav /dev/full", "/dev/full"},
        {"--trace /dev/full", "/dev/full"},
        {"--frames '" + (dir_ / "frames").string() + "'", png.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Result r = run("./velmorak --headless --seconds 3 " + c.option);
        EXPECT_EQ(r.code, 2) << r.output;
        EXPECT_NE(r.output.find("velmorak: cannot write " + c.named + ": No space left on device"), std::string::npos)
            << r.output;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(png))) << "the failed PNG is removed";
}

TEST_F(EndToEnd, TwentySecondCaptureIsInStepWithTheSong) {
    if (!testpc::installed("ffmpeg") || !testpc::installed("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    fs::path mkv = dir_ / "c.mkv", trace = dir_ / "t.csv", wav = dir_ / "w.wav", frames = dir_ / "frames";
    Result r = run("./velmorak --capture '" + mkv.string() + "' --capture-scale 2 --seconds 20 --trace '" +
                trace.string() + "' --wav '" + wav.string() + "' --frames '" + frames.string() + "' --frame-step 400");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("capture written to " + mkv.string()), std::string::npos) << r.output;
    ASSERT_TRUE(fs::exists(mkv));
    EXPECT_FALSE(fs::exists(host::temporaryCapturePath(mkv.string())));

    auto rows = testpc::readTrace(trace.string());
    ASSERT_GT(rows.size(), 1000u);
    // The VGA's rate as the file states it, checked against the frame times.
    Result rate = run("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" +
                      mkv.string() + "'");
    int64_t num = 0, den = 0;
    ASSERT_EQ(std::sscanf(rate.output.c_str(), "%ld/%ld", &num, &den), 2) << rate.output;
    double period = static_cast<double>(den) / static_cast<double>(num);
    double measured = (rows.back().timeMs - rows.front().timeMs) / 1000.0 / static_cast<double>(rows.size() - 1);
    EXPECT_NEAR(period, measured, period * 1e-5);

    // The file's pictures are the VGA's to the pixel: the frames this run
    // also wrote as PNG (from the RGB scan-out), decoded from the file.
    int compared = 0;
    for (uint64_t n = 0; n <= rows.back().frame; n += 400) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(n));
        if (!fs::exists(frames / name)) continue;
        const std::string png = testpc::shell("ffmpeg -v error -i '" + (frames / name).string() +
                                              "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null").output;
        const std::string got = testpc::shell("ffmpeg -v error -i '" + mkv.string() + "' -vf 'select=eq(n\\," +
                                              std::to_string(n - rows.front().frame) +
                                              ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null").output;
        ASSERT_EQ(png.size(), 320u * 240 * 3) << name;
        ASSERT_EQ(got.size(), 640u * 480 * 3) << name;
        for (size_t y = 0; y < 480; ++y)
            for (size_t x = 0; x < 640; ++x)
                ASSERT_EQ(0, std::memcmp(&got[(y * 640 + x) * 3], &png[((y / 2) * 320 + x / 2) * 3], 3))
                    << name << " at " << x << "," << y;
        ++compared;
    }
    EXPECT_GE(compared, 2);

    // One video stream at the size and the VGA's rate, one audio stream.
    Result probe = run("ffprobe -v error -count_frames -show_entries stream=codec_type,width,height,r_frame_rate,"
                    "sample_rate,channels,nb_read_frames -of compact=p=0:nk=0 '" + mkv.string() + "'");
    std::string want = "codec_type=video|width=640|height=480|";
    EXPECT_NE(probe.output.find(want), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("nb_read_frames=" + std::to_string(rows.size())), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("codec_type=audio|sample_rate=44100|channels=2"), std::string::npos) << probe.output;
    EXPECT_EQ(std::count(probe.output.begin(), probe.output.end(), '\n'), 2) << probe.output;

    // Both last as long, within a frame; and as long as the show was shown.
    std::vector<int16_t> audio = decodeAudio(mkv);
    double videoSeconds = static_cast<double>(rows.size()) * period;
    double audioSeconds = static_cast<double>(audio.size() / 2) / 44100.0;
    EXPECT_NEAR(audioSeconds, videoSeconds, period);
    EXPECT_NEAR(videoSeconds, (rows.back().timeMs - rows.front().timeMs) / 1000.0 + period, period);
    EXPECT_NEAR(videoSeconds, 20.0 - rows.front().timeMs / 1000.0, 3 * period);

    // The file's sound is what the card played from the first frame on, to
    // the sample; past the program's end the last frame is silent.
    std::vector<int16_t> card = decodeAudio(wav);
    int64_t first = host::audioSamplesBefore(static_cast<host::Time>(std::llround(rows.front().timeMs * 1e6)));
    bool matched = false;
    for (int64_t at = std::max<int64_t>(0, first - 2); at <= first + 2 && !matched; ++at) {
        size_t common = std::min(audio.size(), card.size() - static_cast<size_t>(at) * 2);
        matched = std::equal(audio.begin(), audio.begin() + static_cast<long>(common), card.begin() + at * 2) &&
                  audio.size() - common <= static_cast<size_t>(2 * 44100 * period) &&
                  std::all_of(audio.begin() + static_cast<long>(common), audio.end(), [](int16_t v) { return v == 0; });
    }
    EXPECT_TRUE(matched) << "the capture's sound is not the card's from the first frame";

    // And at a frame's time the file plays the song at that frame's song time.
    Result x = run("./packtool extract velmorak.dat '" + (dir_ / "pack").string() + "'");
    ASSERT_EQ(x.code, 0) << x.output;
    std::vector<int16_t> song22 = decodeAudio(dir_ / "pack" / "velmorak.wav");
    ASSERT_GT(song22.size(), 44100u * 2 * 20);
    // The card mixes the song's two channels into both of its own: left plus
    // right, at 44 100 Hz, linearly interpolated as the GF1 does.
    std::vector<double> song;
    for (size_t i = 0; i + 1 < song22.size() / 2; ++i) {
        double m0 = song22[2 * i] + song22[2 * i + 1], m1 = song22[2 * i + 2] + song22[2 * i + 3];
        song.push_back(m0);
        song.push_back(0.5 * (m0 + m1));
    }
    int checked = 0;
    for (size_t k = rows.size() / 4; k < rows.size(); k += rows.size() / 4) {
        const TraceRow& row = rows[k];
        if (row.position == 0) continue;
        size_t at = static_cast<size_t>(host::audioFramesForVideo(static_cast<int64_t>(k), num, den));
        const size_t n = 2048;
        ASSERT_LE((at + n) * 2, audio.size());
        // The step that drew this frame read the position up to two frames
        // before the frame was shown.
        double best = -1;
        int64_t bestLag = 0;
        for (int64_t lag = -800; lag <= 2400; ++lag) {
            int64_t s = static_cast<int64_t>(row.position) + lag;
            if (s < 0 || static_cast<size_t>(s) + n > song.size()) continue;
            double c = correlation(audio.data() + at * 2, song, static_cast<size_t>(s), n);
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
        EXPECT_GT(best, 0.95) << "frame " << k << " song ms " << row.songMs << " best lag " << bestLag;
        ++checked;
    }
    EXPECT_GE(checked, 2) << "the trace never shows the song playing";
}

// --from runs the show from its start unseen: from the first frame at or
// after S on, everything is exactly what a run from the start shows (the
// GF1's shared 300 s run).
TEST_F(EndToEnd, FromShowsWhatTheWholeRunShowsFromThere) {
    fs::path from = dir_ / "from.csv";
    Result r = run("./velmorak --headless --from 150 --seconds 151 --trace '" + from.string() + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    RecordProperty("from_150_wall_seconds", std::to_string(r.seconds));
    std::printf("--from 150: %.2f s of wall time\n", r.seconds);
    const testpc::SharedRun& whole = testpc::showRun(true);
    ASSERT_EQ(whole.result.exitCode, 0) << whole.err;

    auto fromRows = testpc::readTrace(from.string()), wholeRows = testpc::readTrace(whole.file("trace.csv"));
    ASSERT_FALSE(fromRows.empty());
    // Nothing before 150 s reaches the outputs; the first frame after it does.
    EXPECT_GE(fromRows.front().timeMs, 150000.0);
    EXPECT_LT(fromRows.front().timeMs, 150000.0 + 17.0);
    auto it = std::find_if(wholeRows.begin(), wholeRows.end(), [](const TraceRow& t) { return t.timeMs >= 150000.0; });
    ASSERT_GE(static_cast<size_t>(wholeRows.end() - it), fromRows.size());
    for (const TraceRow& t : fromRows) {
        EXPECT_EQ(t.frame, it->frame);
        EXPECT_EQ(t.timeMs, it->timeMs);
        EXPECT_EQ(t.position, it->position);
        EXPECT_EQ(t.order, it->order);
        EXPECT_EQ(t.row, it->row);
        EXPECT_EQ(t.effect, it->effect);
        EXPECT_EQ(t.ticks, it->ticks);
        ++it;
    }
    // And it ran to its Esc at 151 s: the whole run's next frame is past it.
    ASSERT_NE(it, wholeRows.end());
    EXPECT_GE(it->timeMs, 151000.0);
    // Well into the show: the song is far along.
    EXPECT_GT(fromRows.front().songMs, 140000u);
    std::printf("--from 150 shows order %u at song time %u ms\n", fromRows.front().order, fromRows.front().songMs);
}

}  // namespace
