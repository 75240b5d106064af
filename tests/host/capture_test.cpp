// The capture front end: ffmpeg's command line, the pipes, the end of the
// file (sound trimmed to the picture), and every way the encoder can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/frontends/capture.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

std::string valueAfter(const std::vector<std::string>& args, const std::string& key) {
    auto it = std::find(args.begin(), args.end(), key);
    return it == args.end() || it + 1 == args.end() ? std::string("<none>") : *(it + 1);
}

// Runs `command` through the shell helper and keeps only its output, which the ffprobe and ffmpeg
// decodes below parse or compare byte for byte.
std::string run(const std::string& command) { return testpc::shell(command).output; }

bool haveFfmpeg() { return testpc::installed("ffmpeg"); }

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name carries the process id and the test's name, so concurrent runs and
        // different tests never share a directory.
        dir_ = fs::temp_directory_path() /
               ("velmorak-capture-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything an earlier aborted run left under the same name, so leftovers() sees
        // only what this test produced.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A stand-in encoder: a shell script with `body`.
    std::string fakeEncoder(const std::string& body) {
        // The scripts written here find the output path as their last argument, "$(eval echo
        // \${$#})", and read video from descriptor 3 and sound from descriptor 4, matching
        // "pipe:3" and "pipe:4" on the command line.
        fs::path p = dir_ / "fake-ffmpeg";
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        ::chmod(p.c_str(), 0755);
        return p.string();
    }
    host::CaptureSettings settings(const std::string& name) {
        host::CaptureSettings s;
        // Only the path is set; scale, rate and encoder keep the CaptureSettings defaults unless a
        // test overrides them.
        s.path = (dir_ / name).string();
        return s;
    }
    // Frame k as the VGA holds it: indices that move with k, and colours
    // of its own (every frame a new palette, with entries alike in colour).
    static uint8_t index(uint64_t k, size_t x, size_t y) { return static_cast<uint8_t>(x + y / 7 + k * 37); }
    static std::array<uint32_t, 256> colours(uint64_t k) {
        // The value is packed as r in the low byte, g in the next and b in the third; entry 5
        // copies entry 4, so two indices show the same colour in every frame.
        std::array<uint32_t, 256> c{};
        for (uint32_t i = 0; i < 256; ++i)
            c[i] = i == 5 ? c[4] : ((i * 3 + static_cast<uint32_t>(k)) & 0xFF) | (255 - i) << 8 | ((i * 7 + static_cast<uint32_t>(k) * 11) & 0xFF) << 16;
        return c;
    }
    // The colour (r, g, b) frame k shows at (x, y).
    static std::array<uint8_t, 3> rgbAt(uint64_t k, size_t x, size_t y) {
        uint32_t c = colours(k)[index(k, x, y)];
        return {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)};
    }
    // Hands the capture the pictures above, as the VGA would.
    static void attachPictures(host::CaptureFrontEnd& capture) {
        // The callback fills width times height index bytes row by row, then swaps in frame
        // f.number's palette; returning true reports the picture as available.
        capture.takePicturesFrom([](const host::VideoFrame& f, uint8_t* pixels, std::array<uint32_t, 256>& c) {
            for (size_t y = 0; y < static_cast<size_t>(f.height); ++y)
                for (size_t x = 0; x < static_cast<size_t>(f.width); ++x) *pixels++ = index(f.number, x, y);
            c = colours(f.number);
            return true;
        });
    }
    host::VideoFrame frameOf(uint64_t number) {
        host::VideoFrame f;
        f.number = number;
        return f;
    }
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir_))
            if (e.path().filename() != "fake-ffmpeg") names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

TEST(CaptureSettings, ContainerAndChecks) {
    // The extension test ignores case ("A.MKV") and needs a dot: a bare "mkv" or an ".avi" gives
    // no container.
    EXPECT_EQ(host::containerFor("a.mkv"), host::Container::Matroska);
    EXPECT_EQ(host::containerFor("dir.x/A.MKV"), host::Container::Matroska);
    EXPECT_EQ(host::containerFor("show.mp4"), host::Container::Mp4);
    EXPECT_FALSE(host::containerFor("show.avi").has_value());
    EXPECT_FALSE(host::containerFor("mkv").has_value());

    struct Case { std::string path; int scale; bool ok; };
    // These cases accept scales from 1 to 16, reject 0 and 17, and also reject an unknown
    // extension, a directory that does not exist, and an empty path.
    const Case cases[] = {
        {"out.mkv", 3, true},   {"out.mp4", 1, true},   {"out.mkv", 16, true},
        {"out.webm", 3, false}, {"out.mkv", 0, false},  {"out.mkv", 17, false},
        {"/nonexistent-dir/out.mkv", 3, false},          {"", 3, false},
    };
    for (const auto& c : cases) {
        host::CaptureSettings s;
        s.path = c.path;
        s.scale = c.scale;
        EXPECT_EQ(host::validateCapture(s).empty(), c.ok) << c.path << " scale " << c.scale;
    }
    // The temporary sits in the same directory as the target, named with a leading dot and a
    // ".part" suffix.
    EXPECT_EQ(host::temporaryCapturePath("/x/y/show.mkv"), "/x/y/.show.mkv.part");
    EXPECT_EQ(host::temporaryCapturePath("show.mp4"), ".show.mp4.part");
}

TEST(CaptureSettings, CommandLinePerContainer) {
    host::CaptureSettings s;
    s.rateNum = 5035;
    s.rateDen = 84;
    s.ffmpeg = "/opt/ff";
    struct Case { const char* path; int scale; const char* sent; const char* vcodec; const char* acodec; const char* format; const char* filter; };
    const Case cases[] = {
        // ZMBV keeps the 8-bit pixels: they go at the final size, no scaler
        {"a.mkv", 3, "960x720", "zmbv", "flac", "matroska", "<none>"},
        {"a.mkv", 1, "320x240", "zmbv", "flac", "matroska", "<none>"},
        {"a.mp4", 2, "320x240", "libx264", "aac", "mp4",
         "scale=640:480:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p"},
    };
    for (const auto& c : cases) {
        s.path = c.path;
        s.scale = c.scale;
        auto a = host::ffmpegArguments(s, "OUT");
        EXPECT_EQ(a.front(), "/opt/ff");
        EXPECT_EQ(a.back(), "OUT");
        EXPECT_EQ(valueAfter(a, "-framerate"), "5035/84");
        EXPECT_EQ(valueAfter(a, "-video_size"), c.sent);
        EXPECT_EQ(valueAfter(a, "-pix_fmt"), "pal8");
        EXPECT_EQ(valueAfter(a, "-ar"), "44100");
        EXPECT_EQ(valueAfter(a, "-ac"), "2");
        // Exactly two inputs: the first -i is the video pipe on descriptor 3, and descriptor 4
        // carries the sound.
        EXPECT_EQ(std::count(a.begin(), a.end(), "-i"), 2);
        EXPECT_EQ(valueAfter(a, "-i"), "pipe:3");
        EXPECT_NE(std::find(a.begin(), a.end(), "pipe:4"), a.end());
        EXPECT_EQ(valueAfter(a, "-c:v"), c.vcodec);
        EXPECT_EQ(valueAfter(a, "-c:a"), c.acodec);
        EXPECT_EQ(valueAfter(a, "-f"), "rawvideo");  // the first -f is the video input's
        // The next-to-last argument is the output container format, placed just before the output
        // path.
        EXPECT_EQ(a[a.size() - 2], c.format);
        EXPECT_EQ(valueAfter(a, "-vf"), c.filter);
    }
}

TEST(CaptureSettings, SoundLengthFollowsTheFrames) {
    struct Case { int64_t frames, num, den, audio; };
    const Case cases[] = {
        {60, 60, 1, 44100}, {0, 5035, 84, 0}, {5035, 5035, 84, 3704400},
        {1, 5035, 84, 736},      // 735.77 rounds up
        {3, 5035, 84, 2207},     // 2207.3 rounds down
        {1'000'000, 5035, 84, 735729891},
        {10'000'000'000'000, 5035, 84, 7357298907646475},  // beyond 64-bit intermediate products
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::audioFramesForVideo(c.frames, c.num, c.den), c.audio) << c.frames;
}

TEST_F(CaptureTest, MissingEncoderIsOneLineAndNoFile) {
    auto s = settings("show.mkv");
    s.ffmpeg = (dir_ / "no-such-ffmpeg").string();
    host::CaptureFrontEnd capture(s);
    std::string error;
    // A missing encoder makes start() fail at once with a single-line message and creates nothing
    // in the directory.
    EXPECT_FALSE(capture.start(error));
    EXPECT_NE(error.find("not found"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
}

// Encoders that fail, early or at the end: the failure is reported once, in
// one line, and neither the file nor its temporary is left behind.
TEST_F(CaptureTest, FailingEncoderLeavesNothing) {
    struct Case { const char* name; const char* script; const char* expect; };
    const Case cases[] = {
        {"dies at once", "echo 'Unknown encoder bogus' >&2; exit 1", "Unknown encoder bogus"},
        {"fails at the end",
         "cat <&3 >/dev/null & cat <&4 >/dev/null; wait; : > \"$(eval echo \\${$#})\"; echo 'disk full' >&2; exit 3",
         "exit status 3"},
        {"killed", "kill -9 $$", "ffmpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = settings("show.mkv");
        s.ffmpeg = fakeEncoder(c.script);
        std::vector<std::string> failures;
        {
            host::CaptureFrontEnd capture(s);
            capture.showProgress(false);
            attachPictures(capture);
            capture.setFailureHandler([&](const std::string& m) { failures.push_back(m); });
            std::string error;
            ASSERT_TRUE(capture.start(error)) << error;
            // 736 stereo frames of interleaved int16, two samples per frame, are sent before each
            // picture.
            std::vector<int16_t> sound(736 * 2, 100);
            // The loop stops at the first reported failure, so no more data is pushed to an
            // encoder that has gone.
            for (uint64_t k = 0; k < 40 && failures.empty(); ++k) {
                capture.onAudio(sound.data(), 736);
                capture.onFrame(frameOf(k));
            }
            // The front end is destroyed when this block closes, before the failure count and the
            // leftovers are checked, so any cleanup the destructor does is included.
            capture.onExit(0);
            EXPECT_FALSE(capture.running());
        }
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find(c.expect), std::string::npos) << failures[0];
        EXPECT_EQ(failures[0].find('\n'), std::string::npos);
        EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    }
}

// An encoder that dies mid-run after writing part of the file: the failure
// is one line naming the part left behind, the show is asked to stop (the
// program then ends in order, with exit 2), and no file has the target name.
TEST_F(CaptureTest, EncoderDyingMidRunLeavesOnlyThePart) {
    auto s = settings("show.mkv");
    s.ffmpeg = fakeEncoder("out=\"$(eval echo \\${$#})\"; echo partial > \"$out\"; "
                           "echo 'Conversion failed!' >&2; head -c 1000000 <&3 >/dev/null; exit 1");
    int stops = 0;
    std::string err;
    {
        host::CaptureFrontEnd capture(s);
        capture.showProgress(false);
        attachPictures(capture);
        capture.setStopShow([&] { ++stops; });
        std::string error;
        ASSERT_TRUE(capture.start(error)) << error;
        ::testing::internal::CaptureStderr();
        std::vector<int16_t> sound(736 * 2, 100);
        // failed() becomes true once the death is noticed, which ends the loop well before 200
        // frames.
        for (uint64_t k = 0; k < 200 && !capture.failed(); ++k) {
            capture.onAudio(sound.data(), 736);
            capture.onFrame(frameOf(k));
        }
        capture.onExit(0);
        err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(capture.failed());
        EXPECT_FALSE(capture.running());
    }
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The message must include both the encoder's own error line and the path of the part file
    // left behind, all on one line.
    EXPECT_NE(err.find("capture failed: ffmpeg stopped"), std::string::npos) << err;
    EXPECT_NE(err.find("Conversion failed!"), std::string::npos) << err;
    EXPECT_NE(err.find(host::temporaryCapturePath(s.path)), std::string::npos) << err;
    // Only the ".part" file survives; the target name "show.mkv" never appears.
    EXPECT_EQ(leftovers(), std::vector<std::string>{".show.mkv.part"});
}

// With a stand-in encoder that only counts what arrives: the sound starts
// with the first frame, gaps in the frame numbers are filled with the frame
// before (its palette too), the sound ends with the last frame, and the file
// appears under its name only at the end.  Each frame goes enlarged, as
// ffmpeg's paletted frames: the pixels, then 256 words 0xAARRGGBB.
TEST_F(CaptureTest, StreamsLineUpAtBothEnds) {
    auto s = settings("show.mkv");
    s.rateNum = 5035;
    s.rateDen = 84;
    fs::path kept = dir_ / "kept";
    // The script keeps every video byte in "kept.v" and only the byte count of the sound in
    // "kept.a", then writes the output file once both pipes have closed.
    s.ffmpeg = fakeEncoder("out=\"$(eval echo \\${$#})\"; cat <&3 > '" + kept.string() +
                           ".v' & wc -c <&4 > '" + kept.string() + ".a'; wait; echo done > \"$out\"");
    host::CaptureFrontEnd capture(s);
    capture.showProgress(false);
    attachPictures(capture);
    std::string error;
    ASSERT_TRUE(capture.start(error)) << error;
    std::vector<int16_t> early(5000 * 2, 7);
    // Sound before the first frame is dropped and does not count toward the total.
    capture.onAudio(early.data(), 5000);  // before the first frame: dropped
    std::vector<int16_t> sound(735 * 2, 1);
    // The capture fills the gap, so frames 10, 11, 12, 12, 12, 15 and 16 are written: 7 in all.
    const uint64_t numbers[] = {10, 11, 12, 15, 16};  // 13 and 14 never came
    for (uint64_t n : numbers) {
        capture.onFrame(frameOf(n));
        capture.onAudio(sound.data(), 735);
    }
    std::vector<int16_t> tail(3000 * 2, 1);
    // After the last frame, 5 × 735 + 3000 = 6675 sound frames have arrived, but only the 5150
    // that 7 frames span at 5035/84 are kept (7 × 3704400 / 5035 ≈ 5150.1).
    capture.onAudio(tail.data(), 3000);    // after the last frame: trimmed
    EXPECT_FALSE(fs::exists(s.path));
    ASSERT_TRUE(capture.finish(error)) << error;
    EXPECT_EQ(capture.framesWritten(), 7u);
    int64_t audio = host::audioFramesForVideo(7, 5035, 84);
    EXPECT_EQ(capture.audioFramesWritten(), audio);
    std::ifstream v(kept.string() + ".v", std::ios::binary), a(kept.string() + ".a");
    const std::vector<uint8_t> video((std::istreambuf_iterator<char>(v)), std::istreambuf_iterator<char>());
    int64_t audioBytes = 0;
    a >> audioBytes;
    // Each stereo frame of 16-bit samples takes 4 bytes.
    EXPECT_EQ(audioBytes, audio * 4);
    // Each frame is 960 × 720 index bytes (320x240 at scale 3) followed by 256 palette words of 4
    // bytes, which is 1024 bytes.
    const size_t frameBytes = 960 * 720 + 1024;
    ASSERT_EQ(video.size(), 7 * frameBytes);
    const uint64_t shown[] = {10, 11, 12, 12, 12, 15, 16};
    for (size_t j = 0; j < 7; ++j) {
        const uint8_t* f = video.data() + j * frameBytes;
        // At scale 3 each source pixel becomes a 3x3 block; x values 2 and 3 sit on either side of
        // a block edge, so they map to source columns 0 and 1.
        for (size_t y : {0, 1, 2, 3, 500, 719})
            for (size_t x : {0, 2, 3, 481, 959})
                ASSERT_EQ(f[y * 960 + x], index(shown[j], x / 3, y / 3)) << j << " at " << x << "," << y;
        for (size_t i = 0; i < 256; ++i) {
            uint32_t word;
            std::memcpy(&word, f + 960 * 720 + i * 4, 4);
            const auto c = colours(shown[j])[i];
            // The palette is repacked from r in the low byte and b in the third byte to 0xAARRGGBB
            // with alpha 0xFF, written in native byte order.
            ASSERT_EQ(word, 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF)) << j << " colour " << i;
        }
    }
    EXPECT_TRUE(fs::exists(s.path));
    EXPECT_FALSE(fs::exists(host::temporaryCapturePath(s.path)));
}

TEST_F(CaptureTest, EndsOneScrollerPassAfterTheMainSong) {
    auto s = settings("show.mkv");
    s.scale = 1;
    s.ffmpeg = fakeEncoder("cat <&3 >/dev/null & cat <&4 >/dev/null; wait; : > \"$(eval echo \\${$#})\"");
    host::CaptureFrontEnd capture(s);
    capture.showProgress(false);
    attachPictures(capture);
    std::vector<uint64_t> pressedAt;
    uint64_t current = 0;
    // The callback records the frame being passed to onFrame when it fires, so the test can see on
    // which frame the capture asked the show to end.
    capture.endAfterScroller([&] { pressedAt.push_back(current); });
    std::string error;
    ASSERT_TRUE(capture.start(error)) << error;
    const uint64_t firstEndOrder = 100;
    for (current = 0; current < firstEndOrder + 2700; ++current) {
        host::VideoFrame f = frameOf(current);
        f.hasStep = true;
        f.step.order = current < firstEndOrder ? 22 : 23;
        // A single return to order 22 at frame 105 must not restart the count: the end still comes
        // kScrollerFrames after the first frame with order 23, and it comes exactly once.
        if (current == firstEndOrder + 5) f.step.order = 22;  // the order never goes back to count again
        capture.onFrame(f);
    }
    EXPECT_EQ(pressedAt, (std::vector<uint64_t>{firstEndOrder + host::CaptureFrontEnd::kScrollerFrames}));
    ASSERT_TRUE(capture.finish(error)) << error;
}

// The real encoder: a lossless file holds exactly the frames (every pixel in
// the colour its frame's palette gave it, the frames that never came as the
// one before) and the sound that went in, at the VGA's rate, starting together.
TEST_F(CaptureTest, LosslessFileHoldsWhatWentIn) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    auto s = settings("show.mkv");
    s.scale = 2;
    s.rateNum = 5035;
    s.rateDen = 84;
    host::CaptureFrontEnd capture(s);
    capture.showProgress(false);
    attachPictures(capture);
    std::string error;
    ASSERT_TRUE(capture.start(error)) << error;
    std::vector<int16_t> early(4000 * 2, 9999);
    // This early sound must be dropped; otherwise the decoded audio would not match `sent` byte
    // for byte.
    capture.onAudio(early.data(), 4000);
    std::vector<int16_t> sent;
    const int kFrames = 90;
    int64_t samples = 0;
    // Frames 50 and 51 are never sent, so the file must repeat frame 49 in their place.
    auto shown = [](int k) { return static_cast<uint64_t>(k == 50 || k == 51 ? 49 : k); };
    for (int k = 0; k < kFrames; ++k) {
        if (k != 50 && k != 51) capture.onFrame(frameOf(static_cast<uint64_t>(k)));
        // The sound sent so far always totals exactly audioFramesForVideo(k + 1), so trimming
        // removes nothing and the whole of `sent` must come back.
        int64_t end = host::audioFramesForVideo(k + 1, 5035, 84);
        for (int64_t i = samples; i < end; ++i) {
            auto v = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.031));
            sent.push_back(v);
            // The right channel is the left negated and halved, so a swap or mix-up of the
            // channels would show up in the comparison.
            sent.push_back(static_cast<int16_t>(-v / 2));
        }
        capture.onAudio(sent.data() + samples * 2, static_cast<size_t>(end - samples));
        samples = end;
    }
    capture.onExit(0);
    ASSERT_TRUE(fs::exists(s.path));

    std::string probe = run("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels,nb_read_frames"
                            " -count_frames -of compact=p=0:nk=0 '" + s.path + "'");
    EXPECT_NE(probe.find("codec_name=zmbv|width=640|height=480|r_frame_rate=5035/84"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=90"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=flac|sample_rate=44100|channels=2"), std::string::npos) << probe;

    std::string video = run("ffmpeg -v error -i '" + s.path + "' -map 0:v -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(video.size(), static_cast<size_t>(kFrames) * 640 * 480 * 3);
    std::vector<uint8_t> want(640 * 3);
    for (int k = 0; k < kFrames; ++k) {
        const uint8_t* f = reinterpret_cast<const uint8_t*>(video.data()) + static_cast<size_t>(k) * 640 * 480 * 3;
        for (size_t y = 0; y < 480; ++y, f += 640 * 3) {
            for (size_t x = 0; x < 640; ++x) {
                // At scale 2 each output pixel (x, y) comes from source pixel (x/2, y/2), coloured
                // by the palette of the frame actually shown.
                const auto c = rgbAt(shown(k), x / 2, y / 2);
                std::copy(c.begin(), c.end(), want.begin() + static_cast<long>(x * 3));
            }
            ASSERT_EQ(0, std::memcmp(f, want.data(), want.size())) << "frame " << k << " line " << y;
        }
    }
    std::string audio = run("ffmpeg -v error -i '" + s.path + "' -map 0:a -f s16le -");
    // The decoded sound is compared as signed 16-bit little-endian, the same layout as `sent` on a
    // little-endian host.
    ASSERT_EQ(audio.size(), sent.size() * 2);
    EXPECT_EQ(0, std::memcmp(audio.data(), sent.data(), audio.size()));
}

TEST_F(CaptureTest, Mp4ForPlayersThatNeedIt) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    auto s = settings("show.mp4");
    s.scale = 2;
    host::CaptureFrontEnd capture(s);
    capture.showProgress(false);
    attachPictures(capture);
    std::string error;
    ASSERT_TRUE(capture.start(error)) << error;
    std::vector<int16_t> sound(735 * 2, 300);
    for (uint64_t k = 0; k < 30; ++k) {
        capture.onFrame(frameOf(k));
        capture.onAudio(sound.data(), 735);
    }
    capture.onExit(0);
    std::string probe = run("ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt,sample_rate"
                            " -of compact=p=0:nk=0 '" + s.path + "'");
    // For MP4 the paletted input has to come out as H.264 in yuv420p at twice 320x240, with AAC
    // sound at 44100 Hz.
    EXPECT_NE(probe.find("codec_name=h264|width=640|height=480|pix_fmt=yuv420p"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=aac|sample_rate=44100"), std::string::npos) << probe;
}

}  // namespace
