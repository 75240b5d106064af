// The Sound Blaster DSP and mixer driven through their ports, playing out of
// conventional memory through the 8237.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/card_rig.h"

namespace {

using cardrig::CardRig;
using cardrig::programDma;
using cardrig::readDmaCount;

constexpr uint32_t kRing = 0x20000;
constexpr uint32_t kRingSize = 8192;

class SoundBlasterTest : public CardRig {
protected:
    void SetUp() override {
        CardRig::SetUp();
        addSoundBlaster();
    }
    // High-speed auto-initialised output of the ring at time constant `tc`.
    void startRing(uint8_t tc = 233, bool stereo = true) {
        ASSERT_EQ(sbReset(), 0xAA);
        dsp({0xD1});
        pc::outp(kSb + 4, 0x0E);
        pc::outp(kSb + 5, stereo ? 0x02 : 0x00);
        dsp({0x40, tc});
        programDma(1, kRing, kRingSize, 0x58);
        dsp({0x48, 0xFF, 0x0F, 0x90});
    }
};

TEST_F(SoundBlasterTest, ResetAnswersAfterItsDelayAndAPollJumpsThere) {
    pc::outp(kSb + 6, 1);
    pc::outp(kSb + 6, 0);
    host::Time resetEnd = machine().now();
    EXPECT_EQ(pc::inp(kSb + 0xE) & 0x80, 0);  // not yet
    int polls = 0;
    while (!(pc::inp(kSb + 0xE) & 0x80)) ASSERT_LT(++polls, 100);
    host::Time seen = machine().now();
    EXPECT_GE(seen, resetEnd + host::SoundBlaster::kResetDelay);
    // The repeated read let time jump to the answer instead of spinning
    // through it one port access at a time.
    EXPECT_LT(seen, resetEnd + host::SoundBlaster::kResetDelay + 5 * machine().config().portCost);
    EXPECT_EQ(pc::inp(kSb + 0xA), 0xAA);
    EXPECT_EQ(pc::inp(kSb + 0xE) & 0x80, 0);  // nothing more waiting
}

TEST_F(SoundBlasterTest, StatusIsQuietWhileResetIsHeld) {
    pc::outp(kSb + 6, 1);
    pc::delay(1);
    EXPECT_EQ(pc::inp(kSb + 0xE) & 0x80, 0);
    dsp({0xE1});  // ignored during reset
    pc::outp(kSb + 6, 0);
    EXPECT_EQ(sbRead(), 0xAA);
    EXPECT_EQ(pc::inp(kSb + 0xE) & 0x80, 0);
}

TEST(SoundBlasterVersion, ReportsTheConfiguredVersionAndMixerPresence) {
    struct Case { uint8_t major, minor; bool mixer; };
    for (Case c : {Case{4, 5, true}, Case{3, 2, true}, Case{2, 1, false}}) {
        SCOPED_TRACE(int(c.major));
        host::Machine m;
        m.makeCurrent();
        auto& dma = host::Dma8237::install(m);
        host::SoundBlasterConfig cfg;
        cfg.dspMajor = c.major;
        cfg.dspMinor = c.minor;
        host::SoundBlaster::install(m, dma, cfg);
        pc::outp(0x226, 1);
        pc::outp(0x226, 0);
        pc::delay(1);
        ASSERT_EQ(pc::inp(0x22E) & 0x80, 0x80);
        ASSERT_EQ(pc::inp(0x22A), 0xAA);
        pc::outp(0x22C, 0xE1);
        ASSERT_EQ(pc::inp(0x22E) & 0x80, 0x80);
        EXPECT_EQ(pc::inp(0x22A), c.major);
        EXPECT_EQ(pc::inp(0x22A), c.minor);
        pc::outp(0x224, 0x0E);
        pc::outp(0x225, 0x02);
        EXPECT_EQ(pc::inp(0x225), c.mixer ? 0x02 : 0xFF);
    }
}

TEST_F(SoundBlasterTest, OtherPortsOfTheMachineStayUnanswered) {
    EXPECT_EQ(pc::inp(0x240), 0xFF);
    EXPECT_EQ(pc::inp(0x22F + 1), 0xFF);
}

TEST_F(SoundBlasterTest, TimeConstantSetsTheByteRate) {
    struct Case { uint8_t tc; uint64_t perSecond; };
    for (Case c : {Case{233, 43478}, Case{131, 8000}, Case{211, 22222}}) {
        SCOPED_TRACE(int(c.tc));
        startRing(c.tc);
        uint64_t before = sb_->bytesPlayed();
        pc::delay(1000);
        uint64_t moved = sb_->bytesPlayed() - before;
        EXPECT_GE(moved + 1, c.perSecond);
        EXPECT_LE(moved, c.perSecond + 1);
    }
}

TEST_F(SoundBlasterTest, HighSpeedAutoInitWrapsTheRingAndTheCountFollows) {
    startRing();
    for (int i = 0; i < 7; ++i) {
        pc::delay(67);
        uint64_t played = sb_->bytesPlayed();
        uint16_t count = readDmaCount(1);
        // The count read right after: the bytes of this pass, at most one
        // more byte taken during the reads.
        uint64_t inPass = kRingSize - 1 - count;
        EXPECT_LE((inPass + kRingSize - played % kRingSize) % kRingSize, 1u) << i;
    }
    EXPECT_GT(sb_->bytesPlayed(), 2 * kRingSize);
    EXPECT_TRUE(sb_->highSpeed());
    EXPECT_TRUE(dma_->ready(1));
}

TEST_F(SoundBlasterTest, NoDriftOverAnHour) {
    startRing();
    host::Time start = machine().now();
    uint64_t before = sb_->bytesPlayed();
    for (int s = 0; s < 3600; ++s) pc::delay(1000);
    uint64_t moved = sb_->bytesPlayed() - before;
    host::Time elapsed = machine().now() - start;
    // One byte every 23 us from the start, exactly.
    EXPECT_LE(moved > uint64_t(elapsed / 23000) ? moved - uint64_t(elapsed / 23000) : uint64_t(elapsed / 23000) - moved, 1u);
}

TEST_F(SoundBlasterTest, ResetEndsHighSpeedModeAndCommandsWaitForIt) {
    startRing();
    pc::delay(10);
    dsp({0xE1});  // high-speed mode takes no commands
    EXPECT_EQ(pc::inp(kSb + 0xE) & 0x80, 0);
    EXPECT_EQ(sbReset(), 0xAA);
    EXPECT_FALSE(sb_->playing());
    uint64_t stopped = sb_->bytesPlayed();
    pc::delay(50);
    EXPECT_EQ(sb_->bytesPlayed(), stopped);
    dsp({0xE1});
    EXPECT_EQ(sbRead(), 4);
}

TEST_F(SoundBlasterTest, SingleCycleMovesItsLengthThenStops) {
    ASSERT_EQ(sbReset(), 0xAA);
    dsp({0x40, 233});
    // The one-byte lead-in a program plays before the stereo stream.
    programDma(1, kRing, 1, 0x48);
    dsp({0x14, 0x00, 0x00});
    pc::delay(10);
    EXPECT_EQ(sb_->bytesPlayed(), 1u);
    EXPECT_FALSE(sb_->playing());
    EXPECT_FALSE(dma_->ready(1));  // the channel reached terminal count
    EXPECT_TRUE(sb_->interruptPending());
    pc::inp(kSb + 0xE);  // acknowledges
    EXPECT_FALSE(sb_->interruptPending());
    // 100 bytes take 100 byte periods.
    programDma(1, kRing, 1000, 0x48);
    host::Time start = machine().now();
    dsp({0x14, 99, 0x00});
    machine().waitUntil(start + 50 * 23000 + 1000);
    EXPECT_NEAR(double(sb_->bytesPlayed()), 1 + 51, 1);
    pc::delay(10);
    EXPECT_EQ(sb_->bytesPlayed(), 101u);
    EXPECT_EQ(readDmaCount(1), 999 - 100);
}

TEST_F(SoundBlasterTest, StereoBitDecidesHowBytesReachTheSides) {
    for (int i = 0; i < int(kRingSize); i += 2) {
        memory()[kRing + i] = 200;
        memory()[kRing + i + 1] = 40;
    }
    const int32_t high = host::SoundBlaster::level(200), low = host::SoundBlaster::level(40);
    for (bool stereo : {true, false}) {
        SCOPED_TRACE(stereo);
        std::vector<int32_t> tap;
        sb_->tapDac(&tap);
        startRing(233, stereo);
        machine().flushAudio(machine().now());
        size_t from = capture_.frames();
        pc::delay(100);
        machine().flushAudio(machine().now());
        sb_->tapDac(nullptr);
        // What the DAC takes: in stereo a left and a right byte per frame,
        // in mono each byte on both sides (the last 100 ms).
        const size_t frames = stereo ? 2170 : 4340;
        ASSERT_GT(tap.size() / 2, frames);
        const size_t first = tap.size() / 2 - frames;
        for (size_t m = first; m < tap.size() / 2; ++m) {
            if (stereo) {
                ASSERT_EQ(tap[2 * m], high) << m;
                ASSERT_EQ(tap[2 * m + 1], low) << m;
            } else {
                ASSERT_TRUE(tap[2 * m] == high || tap[2 * m] == low) << m;
                ASSERT_NE(tap[2 * m], tap[2 * m + 2 < tap.size() ? 2 * m + 2 : 2 * m - 2]) << m;
                ASSERT_EQ(tap[2 * m + 1], tap[2 * m]) << m;
            }
        }
        // What is heard in stereo: each side its own steady level.
        if (stereo) {
            size_t to = capture_.frames();
            ASSERT_GT(to - from, 4000u);
            for (size_t k = from + 441; k < to; ++k) {
                ASSERT_NEAR(capture_.left(k), high, 8) << k;
                ASSERT_NEAR(capture_.right(k), low, 8) << k;
            }
        }
    }
}

TEST_F(SoundBlasterTest, OutputFollowsTheBytesAtTheirTimes) {
    // A 1 kHz sine of mono bytes: the DAC takes each byte as it moves, and
    // what is heard is that sine, late by the output stage's fixed delay.
    const double rate = 1e9 / 23000.0, f = 1000.0;
    for (uint32_t i = 0; i < kRingSize; ++i)
        memory()[kRing + i] = static_cast<uint8_t>(std::lround(127.5 + 100 * std::sin(2 * M_PI * f * i / rate)));
    machine().flushAudio(machine().now());
    size_t base = capture_.frames();
    std::vector<int32_t> tap;
    sb_->tapDac(&tap);
    ASSERT_EQ(sbReset(), 0xAA);
    pc::outp(kSb + 4, 0x0E);
    pc::outp(kSb + 5, 0x00);
    dsp({0x40, 233});
    programDma(1, kRing, kRingSize, 0x58);
    dsp({0x48, 0xFF, 0x0F});
    pc::outp(kSb + 0xC, 0x90);
    host::Time start = machine().now();
    pc::delay(50);
    machine().flushAudio(machine().now());
    ASSERT_GT(tap.size() / 2, 2000u);
    for (size_t m = 0; m < tap.size() / 2; ++m)
        ASSERT_EQ(tap[2 * m], host::SoundBlaster::level(memory()[kRing + m % kRingSize])) << m;
    const double delay = sb_->dacDelay();
    EXPECT_GT(delay, 0.0005);
    EXPECT_LT(delay, 0.006);
    double worst = 0;
    for (size_t k = base; k < capture_.frames(); ++k) {
        const double t = double(k) / 44100.0 - double(start) / 1e9 - delay;
        if (t < 0.005) {
            if (t < -0.002) {
                ASSERT_EQ(capture_.left(k), 0) << k;  // silence before the music
            }
            continue;
        }
        const double expected = 100 * 256 * std::sin(2 * M_PI * f * t) - 128;
        worst = std::max(worst, std::fabs(capture_.left(k) - expected));
    }
    // 8-bit steps and the resampler's ripple, nothing more.
    EXPECT_LT(worst, 0.02 * 100 * 256);
}
}  // namespace

namespace {

// The mixer may ask for sound a little past the card's last advance (in real
// time the clock moves between the two); the card catches up instead of
// leaving a gap.
TEST_F(SoundBlasterTest, MixingAheadOfTheLastAdvanceCatchesUp) {
    for (uint32_t i = 0; i < kRingSize; ++i) memory()[kRing + i] = 230;
    startRing(233, false);
    pc::delay(5);
    machine().flushAudio(machine().now());
    int64_t first = machine().audioSamplesOut();
    std::vector<int32_t> mix(2 * 441, 0);
    sb_->renderAudio(first, 441, mix.data());
    for (int32_t s : mix) ASSERT_NEAR(s, host::SoundBlaster::level(230), 4);
    EXPECT_GT(sb_->bytesPlayed(), uint64_t((5 + 9) * 43));
}

}  // namespace
