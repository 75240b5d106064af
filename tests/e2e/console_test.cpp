// What the show says on the console and how it leaves: the built program's
// standard output byte for byte on each card, and the order of the shutdown
// (text mode back before the card falls silent) watched on the emulated PC.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/show.h"
#include "host/devices/gf1.h"
#include "host/devices/sound_blaster.h"
#include "host/devices/vga.h"
#include "host/machine/machine.h"
#include "host/options.h"
#include "host/pc_assembly.h"
#include "support/run_program.h"
#include "support/shared_run.h"
#include "sync/sync_track.h"

namespace {

namespace fs = std::filesystem;
const std::string kBin = VELMORAK_BINARY_DIR;

// The banner, printed at the start and again at the end.
const std::string kBanner =
    "\n"
    "  ##   ## ####### ##      ##   ##  #####  ######    ###   ##   ##\n"
    "  ##   ## ##      ##      ### ### ##   ## ##   ##  ## ##  ##  ##\n"
    "  ##   ## ##      ##      ####### ##   ## ##   ## ##   ## ## ##\n"
    "   ## ##  #####   ##      ## # ## ##   ## ######  ##   ## ####\n"
    "   ## ##  ##      ##      ##   ## ##   ## ## ##   ####### ## ##\n"
    "    ###   ##      ##      ##   ## ##   ## ##  ##  ##   ## ##  ##\n"
    "     #    ####### ####### ##   ##  #####  ##   ## ##   ## ##   ##\n"
    "  ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "\n"
    "VELMORAK - for Tidemark 2022\n"
    "party version!\n\n";

struct CardCase {
    const char* name;
    std::vector<std::string> args;
    const char* cardLine;
};

const CardCase kCards[] = {
    {"both cards, automatic", {}, "Using Gravis Ultrasound\n"},
    {"both cards, 1", {"1"}, "Using Gravis Ultrasound\n"},
    {"both cards, 2", {"2"}, "Using Sound Blaster\n"},
    {"Sound Blaster only, automatic", {"--no-gus"}, "Using Sound Blaster\n"},
};

// A normal run, ended by Esc after 3 s: the banner, the card, "Loading..",
// and the banner again once text mode is back; nothing on standard error.
TEST(ShowConsole, AnEscapedRunPrintsBannerCardLoadingAndBannerAgain) {
    int n = 0;
    for (const CardCase& c : kCards) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--headless", "--seconds", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testpc::SharedRun run =
            testpc::sharedRun("console-" + std::to_string(n++), kBin + "/velmorak", args, kBin, {kBin + "/velmorak.dat"});
        ASSERT_FALSE(run.dir.empty());
        EXPECT_EQ(run.result.exitCode, 0);
        EXPECT_EQ(run.out, kBanner + c.cardLine + "Loading..\n" + kBanner);
        EXPECT_EQ(run.err, "");
    }
}

// The show run in this process on the assembled PC, every port access
// watched: the moments the VGA enters and leaves its 256-colour mode and the
// card starts and stops sounding, in the order they happen.
std::vector<std::string> shutdownSequence(const std::vector<std::string>& hostArgs) {
    std::vector<std::string> argv = {"velmorak", "--headless", "--seconds", "3"};
    argv.insert(argv.end(), hostArgs.begin(), hostArgs.end());
    std::vector<const char*> raw;
    for (const std::string& a : argv) raw.push_back(a.c_str());
    host::HostOptions options;
    std::string error;
    EXPECT_TRUE(host::parseHostOptions(static_cast<int>(raw.size()), raw.data(), options, error)) << error;

    host::Machine machine(host::machineConfig(options));
    machine.makeCurrent();
    host::FrontEnd nothing;
    machine.setFrontEnd(&nothing);
    host::assemblePc(machine, options);
    host::scheduleKeys(machine, options);
    auto* vga = dynamic_cast<host::Vga*>(machine.video());
    auto* gf1 = dynamic_cast<host::Gf1*>(machine.deviceAt(0x240));
    auto* sb = dynamic_cast<host::SoundBlaster*>(machine.deviceAt(0x22C));
    EXPECT_NE(vga, nullptr);
    if (!vga) return {};

    std::vector<std::string> events;
    bool graphics = false, sounding = false;
    machine.setPortObserver([&](uint16_t, uint16_t, bool, int) {
        const bool g = vga->unchained256();
        const bool s = (gf1 && (gf1->voiceRunning(0) || gf1->voiceRunning(1))) || (sb && sb->playing());
        if (g != graphics) events.push_back(g ? "graphics" : "text");
        if (s != sounding) events.push_back(s ? "sounding" : "silent");
        graphics = g;
        sounding = s;
    });

    const fs::path oldDir = fs::current_path();
    fs::current_path(kBin);  // velmorak.dat is there
    std::vector<char*> showArgv{const_cast<char*>("velmorak")};
    for (std::string& a : options.showArgs) showArgv.push_back(a.data());
    showArgv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    const int code = showMain(static_cast<int>(showArgv.size()) - 1, showArgv.data());
    ::testing::internal::GetCapturedStdout();
    machine.finish(code);
    fs::current_path(oldDir);
    SyncTrack::reset();
    EXPECT_EQ(code, 0);
    // After the last access: how the PC was left.
    if (vga->unchained256() != graphics) events.push_back(vga->unchained256() ? "graphics" : "text");
    return events;
}

TEST(ShowShutdown, TextModeComesBackBeforeTheCardFallsSilent) {
    const std::vector<std::string> expected = {"graphics", "sounding", "text", "silent"};
    EXPECT_EQ(shutdownSequence({"1"}), expected) << "Gravis Ultrasound";
    EXPECT_EQ(shutdownSequence({"--no-gus"}), expected) << "Sound Blaster";
}

}  // namespace
