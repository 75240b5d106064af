// The file front ends: trace CSV, PNG frames, WAV, fed by the emulated VGA.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/frontends/outputs.h"
#include "pc/pc.h"
#include "support/vga_pc.h"
#include "video/modex.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary directory named by process id and test name. It also gets a
// machine made current with a VGA installed, and a composite front end to which the test adds its
// writers.
class OutputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmorak-outputs-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left under the same name before the directory is created again.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        machine_.makeCurrent();
        host::Vga::install(machine_);
        machine_.setFrontEnd(&outputs_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the file's lines without their line feeds, or nothing if it cannot be opened.
    static std::vector<std::string> readLines(const fs::path& p) {
        std::ifstream in(p);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    fs::path dir_;
    host::Machine machine_;
    host::CompositeFrontEnd outputs_;
};

TEST_F(OutputsTest, TraceHasOneLinePerDisplayedFrameWithTheStepItShows) {
    auto trace = std::make_unique<host::TraceWriter>();
    std::string error;
    ASSERT_TRUE(trace->open((dir_ / "t.csv").string(), error)) << error;
    outputs_.add(std::move(trace));
    initModeX();
    // Frames drawn before any reportStep carry zeros and effect "none", as the check on l[1]
    // shows.
    pc::delay(40);  // frames showing page 0, for which no step was reported
    pc::StepReport r;
    r.position = 44100;
    r.songMs = 1000;
    r.order = 3;
    r.row = 12;
    r.effect = "logo";
    r.ticks = 59;
    r.drawPage = 19200;
    pc::reportStep(r);
    // The report names a drawPage. Only after this flip do the trace lines carry its fields, which
    // the check on the last line relies on.
    showPage(1);
    pc::delay(20);
    // Ends the run before the file is read back.
    machine_.finish(0);

    const auto l = readLines(dir_ / "t.csv");
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[0], "frame,time_ms,position,song_ms,order,row,effect,ticks");
    EXPECT_EQ(l[1].substr(0, 2), "0,");
    EXPECT_NE(l[1].find(",0,0,0,0,none,0"), std::string::npos) << l[1];
    EXPECT_NE(l.back().find(",44100,1000,3,12,logo,59"), std::string::npos) << l.back();
    // Frame numbers count up from 0; times advance by one frame.
    double lastMs = -1;
    // Each data line starts with its frame number and time in ms. Frames count up from 0, and the
    // times lie 16.747 ms apart, about 59.7 frames a second.
    for (size_t i = 1; i < l.size(); ++i) {
        unsigned frame = 0;
        double ms = 0;
        ASSERT_EQ(std::sscanf(l[i].c_str(), "%u,%lf,", &frame, &ms), 2) << l[i];
        EXPECT_EQ(frame, i - 1);
        if (lastMs >= 0) {
            EXPECT_NEAR(ms - lastMs, 16.747, 0.002);
        }
        lastMs = ms;
    }
}

TEST_F(OutputsTest, PngFramesAreWrittenEveryNthFrame) {
    auto png = std::make_unique<host::PngFrameWriter>();
    std::string error;
    // With a step of 2, out of frames 0 to 4 in 90 ms only 0, 2 and 4 are written, three files.
    // Frame 1 must not exist.
    ASSERT_TRUE(png->open((dir_ / "frames").string(), 2, error)) << error;
    host::PngFrameWriter* writer = png.get();
    outputs_.add(std::move(png));
    initModeX();
    // Sets DAC color 0 to 6-bit red 63, so the blank screen reads back as RGB 255, 0, 0.
    setDacColor(0, 63, 0, 0);
    pc::delay(90);  // frames 0..4
    EXPECT_EQ(writer->written(), 3u);
    for (const char* name : {"frame-000000.png", "frame-000002.png", "frame-000004.png"}) {
        const fs::path p = dir_ / "frames" / name;
        ASSERT_TRUE(fs::exists(p)) << name;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, p.c_str())) << name;
        EXPECT_EQ(image.width, 320u);
        EXPECT_EQ(image.height, 240u);
        // Asking for RGB before the finishing read gives three bytes per pixel, so the last
        // pixel's red byte sits at size - 3.
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
        EXPECT_EQ(pixels[0], 255);
        EXPECT_EQ(pixels[1], 0);
        EXPECT_EQ(pixels[pixels.size() - 3], 255);
    }
    EXPECT_FALSE(fs::exists(dir_ / "frames" / "frame-000001.png"));
}

TEST_F(OutputsTest, WavHeaderIsPatchedWithTheSizeAtTheEnd) {
    auto wav = std::make_unique<host::WavWriter>();
    std::string error;
    ASSERT_TRUE(wav->open((dir_ / "s.wav").string(), error)) << error;
    outputs_.add(std::move(wav));
    pc::delay(1000);
    machine_.finish(0);
    std::ifstream in(dir_ / "s.wav", std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(b.size(), 44u);
    // Little-endian reads. The top byte is widened to uint32_t before the shift by 24, so the
    // shift cannot overflow int.
    auto u32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; };
    auto u16 = [&](size_t at) { return b[at] | b[at + 1] << 8; };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    // Format 1 with 2 channels, 44100 Hz and 16 bits gives 4 bytes per frame. So one second is
    // about 44100 frames, with the data size at offset 40 and the RIFF size 36 + data at offset 4.
    EXPECT_EQ(u16(20), 1);
    EXPECT_EQ(u16(22), 2);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u16(34), 16);
    // One second of emulated time, plus the port accesses: 44100 frames.
    const uint32_t data = u32(40);
    EXPECT_NEAR(data / 4.0, 44100, 2);
    EXPECT_EQ(b.size(), 44u + data);
    EXPECT_EQ(u32(4), 36 + data);
}

// Each open returns false with an error that names the path: a missing directory for the trace, an
// existing plain file where the PNG directory should be.
TEST_F(OutputsTest, UnwritablePathsAreRefusedWithAReason) {
    std::string error;
    host::TraceWriter trace;
    EXPECT_FALSE(trace.open((dir_ / "no" / "such" / "t.csv").string(), error));
    EXPECT_NE(error.find("t.csv"), std::string::npos);
    std::ofstream(dir_ / "file") << "x";
    host::PngFrameWriter png;
    EXPECT_FALSE(png.open((dir_ / "file").string(), 1, error));
    EXPECT_NE(error.find("file"), std::string::npos);
}

// A full disk, from the first write or from the last flush: one line naming
// the file and the reason, nothing more written, and finish() turns the
// program's success into exit 2.  A PNG that fails is not left behind.
TEST_F(OutputsTest, WriteFailuresAreReportedAndMakeTheExitCodeTwo) {
    struct Case { const char* name; std::function<std::unique_ptr<host::FrontEnd>(const std::string&)> make; };
    const fs::path full = "/dev/full";
    // Writes to /dev/full fail with ENOSPC. That makes a full disk without filling one.
    if (!fs::exists(full)) GTEST_SKIP() << "no /dev/full";
    const Case cases[] = {
        {"wav", [](const std::string& p) {
             auto w = std::make_unique<host::WavWriter>();
             std::string e;
             EXPECT_TRUE(w->open(p, e)) << e;
             return std::unique_ptr<host::FrontEnd>(std::move(w));
         }},
        {"trace", [](const std::string& p) {
             auto w = std::make_unique<host::TraceWriter>();
             std::string e;
             EXPECT_TRUE(w->open(p, e)) << e;
             return std::unique_ptr<host::FrontEnd>(std::move(w));
         }},
        {"png", [](const std::string& p) {
             auto w = std::make_unique<host::PngFrameWriter>();
             std::string e;
             EXPECT_TRUE(w->open(p, 1, e)) << e;
             return std::unique_ptr<host::FrontEnd>(std::move(w));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own machine and front end, so a failed writer does not carry over
        // into the next case.
        host::Machine machine;
        machine.makeCurrent();
        host::Vga::install(machine);
        host::CompositeFrontEnd outputs;
        machine.setFrontEnd(&outputs);
        std::string path = (dir_ / "full").string();
        std::string named = path;
        // The PNG writer needs a real directory. Only the first frame's file is a link to the full
        // device.
        if (std::string(c.name) == "png") {
            // The directory is fine; the first frame's file is the full disk.
            fs::create_directories(path);
            named = path + "/frame-000000.png";
            fs::create_symlink(full, named);
        } else {
            fs::create_symlink(full, path);
        }
        outputs.add(c.make(path));
        ::testing::internal::CaptureStderr();
        initModeX();
        pc::delay(100);
        const int code = machine.finish(0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2);
        EXPECT_TRUE(outputs.failed());
        // The message is "cannot write <path>: <reason>", and it is printed once even though many
        // frames or samples follow.
        EXPECT_NE(err.find("cannot write " + named + ": " + std::strerror(ENOSPC)), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        if (std::string(c.name) == "png") {
            // symlink_status looks at the link itself, not at /dev/full, so this checks that the
            // failed frame's file was removed.
            EXPECT_FALSE(fs::exists(fs::symlink_status(named)));
        }
        EXPECT_EQ(machine.finish(1), 1) << "the show's own error code stays";
        fs::remove_all(path);
        // The local machine dies at the end of the loop body, so the fixture's machine is made
        // current again.
        machine_.makeCurrent();
    }
}

// A WAV streamed into a pipe cannot have its header patched: that is no failure.
TEST_F(OutputsTest, WavIntoAPipeIsNoFailure) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Opening through /dev/fd gives the writer its own write end. After fds[1] is closed here, the
    // reader sees end of file once the writer closes its copy.
    std::string path = "/dev/fd/" + std::to_string(fds[1]);
    auto wav = std::make_unique<host::WavWriter>();
    std::string error;
    ASSERT_TRUE(wav->open(path, error)) << error;
    ::close(fds[1]);
    host::WavWriter* w = wav.get();
    outputs_.add(std::move(wav));
    // Drains the pipe so the writer never blocks on a full pipe buffer.
    std::thread reader([&] {
        char buf[4096];
        while (::read(fds[0], buf, sizeof buf) > 0) {}
    });
    pc::delay(200);
    EXPECT_EQ(machine_.finish(0), 0);
    reader.join();
    ::close(fds[0]);
    EXPECT_FALSE(w->failed());
    // 200 ms at 44100 Hz is 8820 frames, so more than 8000 must have gone through.
    EXPECT_GT(w->framesWritten(), 8000u);
}

}  // namespace
