/*
 * Tests the Sound Blaster DSP driver against a fake DSP with a chosen version and a mixer array.
 * The describe() helper turns recorded port accesses into short words such as "dsp 40" or "dma 0A
 * 05", with "wait N" inserted for gaps of at least N ms, so whole sequences can be compared as
 * strings. The tests cover DSP command bytes, mixer changes and both DMA programmings during
 * playback start, version checks in the probe, stop, and reset.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/audio_fakes.h"

namespace {

using audiotest::FakeDsp;
using audiotest::PortRecorder;

// Card base; the DSP and mixer ports are offsets from it, up to base + 0xF.
constexpr uint16_t kBase = 0x220;

// Fixture that makes its machine current and clears the shared audio globals before and after each
// test, so sbBase and the others start unset.
class SbDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_.makeCurrent();
        audiotest::resetAudioState();
    }
    void TearDown() override { audiotest::resetAudioState(); }

    // Creates a DSP that answers the version query with major.minor and maps all sixteen ports
    // from the base to it.
    FakeDsp& addDsp(int major, int minor) {
        auto& dsp = machine_.attach(std::make_unique<FakeDsp>(kBase, major, minor));
        machine_.mapPorts(kBase, kBase + 0xF, &dsp);
        return dsp;
    }

    // The recorded accesses to the card and the first DMA controller as short
    // words, with the waits between them ("wait 10" for 10 ms or more).
    static std::vector<std::string> describe(const std::vector<audiotest::Access>& log) {
        // Gaps are measured from the previous access, starting at the first, so the list never
        // begins with a wait.
        std::vector<std::string> out;
        host::Time last = log.empty() ? 0 : log.front().time;
        char text[32];
        for (const auto& a : log) {
            const host::Time gap = a.time - last;
            last = a.time;
            // host::Time counts 1'000'000 per millisecond here; a gap of 1.9 ms prints as "wait
            // 1", and anything under 1 ms prints no wait.
            if (gap >= 1'000'000) {
                std::snprintf(text, sizeof text, "wait %d", static_cast<int>(gap / 1'000'000));
                out.push_back(text);
            }
            // Ports below 0x100 are the DMA controller; reads from it are skipped so status
            // polling does not change the expected list.
            const int off = a.port - kBase;
            if (a.port < 0x100) {
                // Offset tests come after the DMA check, so a low port is never mistaken for a DSP
                // register.
                if (!a.write) continue;
                std::snprintf(text, sizeof text, "dma %02X %02X", a.port, a.value);
            } else if (off == kSbDspWrite) {
                std::snprintf(text, sizeof text, "dsp %02X", a.value);
            } else if (off == kSbDspReset) {
                std::snprintf(text, sizeof text, "reset %d", a.value);
            } else if (off == kSbDspStatus && !a.write) {
                std::snprintf(text, sizeof text, "status");
            } else if (off == kSbDspRead && !a.write) {
                std::snprintf(text, sizeof text, "read");
            } else if (off == kSbMixerIndex && a.write) {
                std::snprintf(text, sizeof text, "mixer %02X", a.value);
            } else if (off == kSbMixerData && a.write) {
                std::snprintf(text, sizeof text, "mixer <- %02X", a.value);
            } else if (off == kSbMixerData) {
                std::snprintf(text, sizeof text, "mixer ->");
            } else {
                std::snprintf(text, sizeof text, "%s %03X", a.write ? "out" : "in", a.port);
            }
            out.push_back(text);
        }
        return out;
    }

    host::Machine machine_;
};

// sbStartPlayback(0x12340, 8192) resets the DSP and changes mixer register 0x0E. It then does a
// one-byte single-cycle transfer, waits at least 10 ms, and starts the 8192-byte ring with
// auto-init.
TEST_F(SbDriverTest, StartSendsTheDspBytesWithTheLeadInAndBothDmaProgrammings) {
    FakeDsp& dsp = addDsp(4, 5);
    // Seeding 0x11 shows a read-modify-write: 0x11 | 0x02 gives the 0x13 written back and checked
    // below.
    dsp.mixer[0x0E] = 0x11;
    ASSERT_EQ(sbProbe(kBase, 5, 1), 1);
    PortRecorder rec(machine_);
    sbStartPlayback(0x12340, 8192);

    // Address 0x12340 appears as offset 40 23 and page 01. The first transfer counts 00 00, one
    // byte. The ring counts FF 1F, 8191, and the DSP block length FF 0F, 4095, low byte first.
    const std::vector<std::string> expected = {
        "reset 1", "wait 1", "reset 0", "wait 1", "status", "read",
        "dsp D1",
        "mixer 0E", "mixer ->", "mixer <- 13",
        "dsp 40", "dsp E9",
        // one byte, single cycle
        "dma 0A 05", "dma 0B 49", "dma 0C 00", "dma 02 40", "dma 02 23", "dma 83 01",
        "dma 0C 00", "dma 03 00", "dma 03 00", "dma 0A 01",
        "dsp 14", "dsp 00", "dsp 00",
        "wait 10", "status",
        // the ring, auto-initialised
        "dma 0A 05", "dma 0B 59", "dma 0C 00", "dma 02 40", "dma 02 23", "dma 83 01",
        "dma 0C 00", "dma 03 FF", "dma 03 1F", "dma 0A 01",
        "dsp 48", "dsp FF", "dsp 0F",
        "dsp 90"};
    EXPECT_EQ(describe(rec.log), expected);
    EXPECT_EQ(dsp.mixer[0x0E], 0x13);
    // The last programmed count is the ring's, length minus one.
    EXPECT_EQ(dmaLastCount, 8191);
}

// One probe scenario: whether a card exists, its version, whether it answers the version query,
// and the expected result, globals and printed text.
struct ProbeCase {
    const char* name;
    bool card;
    int major, minor;
    bool answersVersion;
    int result;
    int32_t wantBase, wantMajor, wantMinor;
    const char* output;
};

// Parameterised variant of the fixture; each case runs with fresh globals.
class SbProbeTest : public SbDriverTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(SbProbeTest, AcceptsVersionThreeOrLater) {
    const ProbeCase& c = GetParam();
    // The version reply is switched off after attaching, to model a DSP that resets but does not
    // report a version.
    if (c.card) addDsp(c.major, c.minor).answersVersion = c.answersVersion;
    // Stdout is captured so the refusal message is checked exactly, line ending included.
    testing::internal::CaptureStdout();
    EXPECT_EQ(sbProbe(kBase, 7, 3), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(sbBase, c.wantBase);
    EXPECT_EQ(dspMajor, c.wantMajor);
    EXPECT_EQ(dspMinor, c.wantMinor);
    if (c.card) {
        EXPECT_EQ(sbIrq, 7);
        EXPECT_EQ(sbDma, 3);
    } else {
        // With no card only sbDma is checked; the probe is expected to stop before recording the
        // IRQ and DMA settings.
        EXPECT_EQ(sbDma, -1);
    }
}

constexpr const char* kTooOld = "Sound Blaster Pro, SB16 or better required!\r\n";

// Version 3 or later is accepted. Versions 2.x and a missing reply are refused with the message.
// In both refusals sbBase is still set; the missing reply leaves the version at 0.0.
INSTANTIATE_TEST_SUITE_P(
    Cards, SbProbeTest,
    ::testing::Values(ProbeCase{"Sb16", true, 4, 5, true, 1, kBase, 4, 5, ""},
                      ProbeCase{"SbPro", true, 3, 2, true, 1, kBase, 3, 2, ""},
                      ProbeCase{"Sb2", true, 2, 1, true, 0, kBase, 2, 1, kTooOld},
                      ProbeCase{"NoVersionReply", true, 4, 5, false, 0, kBase, 0, 0, kTooOld},
                      // Nothing at the port: it reads 0xFF, which is not 0xAA.
                      ProbeCase{"EmptyPort", false, 0, 0, false, 0, -1, -1, -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Stop must reset the DSP and then clear the flip-flop and mask the channel, with no DSP command
// sent after the start's last 0x90.
TEST_F(SbDriverTest, StopResetsTheDspAndMasksTheChannel) {
    FakeDsp& dsp = addDsp(4, 5);
    ASSERT_EQ(sbProbe(kBase, 5, 1), 1);
    sbStartPlayback(0x12340, 8192);
    PortRecorder rec(machine_);
    sbStop();
    const std::vector<std::string> expected = {"reset 1", "wait 1", "reset 0", "wait 1", "status",
                                               "read",    "dma 0C 00", "dma 0A 05"};
    EXPECT_EQ(describe(rec.log), expected);
    EXPECT_EQ(dsp.commands.back(), 0x90);  // no command after the start
}

// sbResetDsp returns 0 when nothing answers at sbBase and 1 once a DSP is mapped there.
TEST_F(SbDriverTest, ResetAnswersWhetherTheDspReplied) {
    sbBase = kBase;
    EXPECT_EQ(sbResetDsp(), 0);
    addDsp(4, 5);
    EXPECT_EQ(sbResetDsp(), 1);
}

}  // namespace
