// Frames no front end looks at are not scanned out.  Skipping them must
// change nothing anyone sees: the same run with every frame scanned (PNG of
// each), with one in seven scanned, and with none (trace and WAV only) gives
// the same trace, the same sound, and the same pictures where both have one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ScanOut : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmorak-scanout-" + std::to_string(::getpid()) + "-" + GetParam());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // 4 s of the show from 1.5 s on (the logo unfolding and fading: the
    // palette and the display start change from frame to frame).
    void runShow(const std::string& name, int frameStep) {
        std::vector<std::string> args = {"--headless", "--from", "1.5", "--seconds", "5.5",
                                         "--trace", (dir_ / (name + ".csv")).string(),
                                         "--wav", (dir_ / (name + ".wav")).string()};
        if (frameStep > 0) {
            args.insert(args.end(), {"--frames", (dir_ / name).string(), "--frame-step", std::to_string(frameStep)});
        }
        args.push_back(GetParam());
        auto r = testpc::runProgram(std::string(VELMORAK_BINARY_DIR) + "/velmorak", args, VELMORAK_BINARY_DIR);
        ASSERT_EQ(r.exitCode, 0) << name;
    }

    fs::path dir_;
};

TEST_P(ScanOut, SkippedFramesChangeNothingSeenOrHeard) {
    runShow("all", 1);
    runShow("some", 7);
    runShow("none", 0);
    const std::string trace = slurp(dir_ / "all.csv");
    ASSERT_GT(trace.size(), 1000u);
    EXPECT_EQ(trace, slurp(dir_ / "some.csv"));
    EXPECT_EQ(trace, slurp(dir_ / "none.csv"));
    const std::string sound = slurp(dir_ / "all.wav");
    ASSERT_GT(sound.size(), 44u + 4u * 44100u);
    EXPECT_EQ(sound, slurp(dir_ / "some.wav"));
    EXPECT_EQ(sound, slurp(dir_ / "none.wav"));

    size_t compared = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "all")) {
        const fs::path other = dir_ / "some" / e.path().filename();
        const std::string name = e.path().filename().string();
        const bool seventh = std::stoull(name.substr(6, 6)) % 7 == 0;  // frame-NNNNNN.png
        ASSERT_EQ(fs::exists(other), seventh) << name;
        if (!seventh) continue;
        EXPECT_EQ(slurp(e.path()), slurp(other)) << name;
        ++compared;
    }
    EXPECT_GT(compared, 30u);
}

INSTANTIATE_TEST_SUITE_P(BothCards, ScanOut, ::testing::Values("1", "2"));

}  // namespace
