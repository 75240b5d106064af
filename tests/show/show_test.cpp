// The show's entry: the frame loop's keyboard rule, and the built program's
// start-up and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "driver/show.h"
#include "driver/timeline.h"
#include "host/options.h"
#include "support/run_program.h"
#include "support/vga_pc.h"
#include "video/effect.h"
#include "video/modex.h"

namespace {

// --- frame loop ---------------------------------------------------------------

int g_refillsLeft = 0;
// Bumped once per render() call, so it counts frames drawn.
int g_renders = 0;

// The first service returns 1 while g_refillsLeft was above zero before its decrement, so it
// reports exactly that many steps before 0 ends the loop; the other services do nothing or return
// zero.
TimelineServices loopDoubles() {
    return TimelineServices{
        [] { return g_refillsLeft-- > 0 ? 1 : 0; },
        [] { return uint32_t{0}; },
        [](int) {},
        [](uint32_t) {},
        [] { return int32_t{0}; },
        [] { return int32_t{0}; },
        [](uint8_t, uint8_t, uint8_t, uint8_t) {},
    };
}

class CountingEffect : public Effect {
public:
    CountingEffect() { paletteDirty = false; }
    void render(int32_t) override { ++g_renders; }
    void enter() override {}
};

class FrameLoopTest : public testpc::VgaPcTest {
protected:
    // Timeline::services is static, so it is saved here and restored in TearDown after the
    // timeline is destroyed.
    void SetUp() override {
        saved_ = Timeline::services;
        Timeline::services = loopDoubles();
        g_renders = 0;
        initModeX();
        Timeline::instance()->add(new CountingEffect(), 0, 0);
    }
    void TearDown() override {
        Timeline::destroy();
        Timeline::services = saved_;
    }
    TimelineServices saved_;
};

TEST_F(FrameLoopTest, EscWaitingBeforeTheLoopEndsItAfterOneFrame) {
    g_refillsLeft = 100;
    // Pushed before the loop, so the Esc is already waiting when the first frame ends.
    machine_.pushKey(27);
    runFrameLoop();
    EXPECT_EQ(g_renders, 1);
    EXPECT_FALSE(pc::kbhit());
}

TEST_F(FrameLoopTest, OtherKeysAreConsumedOnePerFrameAndExtendedKeysWhole) {
    g_refillsLeft = 5;
    // Three keys and five frames: each frame takes at most one key, and an extended key's two
    // codes go together, leaving the buffer empty.
    machine_.pushKey(0, 27);  // an extended key whose second code is 27 is no Esc
    machine_.pushKey('a');
    machine_.pushKey(0, 0x48);
    runFrameLoop();
    EXPECT_EQ(g_renders, 5);
    EXPECT_FALSE(pc::kbhit());
}

TEST_F(FrameLoopTest, EscScheduledInEmulatedTimeEndsTheLoopThen) {
    g_refillsLeft = 1000;
    machine_.scheduleKey(500'000'000, 27);
    // If now() counts nanoseconds, 500'000'000 is half a second: 0.5 × 59.71 ≈ 29.9 frames.
    runFrameLoop();
    // About 30 frames at 59.71 Hz.
    EXPECT_NEAR(g_renders, 30, 1);
    EXPECT_GE(machine_.now(), 500'000'000);
}

TEST_F(FrameLoopTest, AKeyWaitingWhenTheStepReportsTheEndIsStillConsumed) {
    // The step reports the end at once, so nothing is drawn, yet the waiting key is read.
    g_refillsLeft = 0;
    machine_.pushKey('x');
    runFrameLoop();
    EXPECT_EQ(g_renders, 0);
    EXPECT_FALSE(pc::kbhit());
}

TEST(CardChoiceTest, OnlyTheFirstCharacterOfTheFirstArgumentCounts) {
    struct Case { std::vector<std::string> args; int choice; };
    // Only argv[1][0] counts: '1' gives 1, '2' gives 2, anything else 0; "12" gives 1, and "0"
    // followed by "1" gives 0 because the second argument is never looked at.
    const Case cases[] = {
        {{}, 0}, {{"1"}, 1}, {{"2"}, 2}, {{"12"}, 1}, {{"21"}, 2}, {{"3"}, 0},
        {{""}, 0}, {{"x1"}, 0}, {{"0", "1"}, 0}, {{"2gus"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"velmorak"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // The pointers point into args, which must outlive the cardChoice call.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(cardChoice(static_cast<int>(args.size()), argv.data()), c.choice)
            << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

// --- the built program -------------------------------------------------------------

using ProgramRun = testpc::CommandRun;

ProgramRun runVelmorak(const std::string& args) {
    return testpc::runCommand(std::string(VELMORAK_BINARY_DIR "/velmorak ") + args);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops the empty piece after a final newline, so "a\n" gives one line.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(VelmorakProgramTest, WithoutCardsItPrintsTheBannerAndExits255) {
    const ProgramRun r = runVelmorak("--headless --no-gus --no-sb");
    EXPECT_EQ(r.code, 255);
    const auto l = lines(r.out);
    // One blank line, 8 logo lines, a blank, the title, the version line, a blank and the message:
    // 14 in all.
    ASSERT_EQ(l.size(), 14u) << r.out;
    EXPECT_EQ(l[0], "");
    for (int i = 1; i <= 8; ++i) {
        EXPECT_FALSE(l[i].empty()) << "logo line " << i;
        EXPECT_LE(l[i].size(), 79u) << "logo line " << i;
    }
    EXPECT_EQ(l[9], "");
    EXPECT_EQ(l[10], "VELMORAK - for Tidemark 2022");
    EXPECT_EQ(l[11], "party version!");
    EXPECT_EQ(l[12], "");
    EXPECT_EQ(l[13], "Unable to detect GUS or SB!");
    EXPECT_EQ(r.err, "");
}

TEST(VelmorakProgramTest, ABadOptionIsOneLineOnStderrAndExit2BeforeTheShowStarts) {
    // "--memory" is given without its value; the others have an unknown option or a bad value.
    const char* bad[] = {"--bogus", "--seconds x --headless", "--keys 1:nokey --headless", "--memory"};
    for (const char* args : bad) {
        const ProgramRun r = runVelmorak(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.out, "") << args;  // no banner: nothing started
        EXPECT_EQ(lines(r.err).size(), 1u) << args << ": " << r.err;
    }
}

TEST(VelmorakProgramTest, HelpListsEveryOptionOnItsOwnLine) {
    const ProgramRun r = runVelmorak("--help");
    EXPECT_EQ(r.code, 0);
    const char* options[] = {"--headless", "--seconds", "--keys", "--frames", "--frame-step", "--trace",
                             "--wav", "--no-gus", "--no-sb", "--sb-dsp", "--dos-base", "--memory",
                             "--scale", "--fullscreen", "--help"};
    const auto l = lines(r.out);
    for (const char* o : options) {
        int found = 0;
        // An option counts only at the start of a line, indented by two spaces and followed by a
        // space, so "--frames" does not also match "--frame-step".
        for (const auto& line : l) found += line.find(std::string("  ") + o + " ") == 0;
        EXPECT_EQ(found, 1) << o;
    }
}

}  // namespace
