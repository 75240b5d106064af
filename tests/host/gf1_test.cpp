// The GF1 driven through its ports: card memory, voice registers, the
// voices' play position in time, DMA uploads and the sound it mixes.
#include <gtest/gtest.h>

#include <cmath>

#include "support/card_rig.h"

namespace {

using cardrig::CardRig;
using cardrig::programDma;

constexpr uint32_t kFrac = 512;  // 20.9 fixed point

class Gf1Test : public CardRig {
protected:
    void SetUp() override {
        CardRig::SetUp();
        addGf1();
        gusByte(0x4C, 0);
        gusByte(0x4C, 1);
        gusByte(0x4C, 3);
        gusVoice(0);
        gusByte(0x0E, 0xCD);  // 14 active voices
    }
    // Voice 0 as a 16-bit voice from `current` over [loopStart, loopEnd), in samples.
    void startVoice(uint32_t current, uint32_t loopStart, uint32_t loopEnd, uint16_t fc = 0x0200,
                    uint8_t control = 0x0C, uint16_t volume = 0xFFF0, uint8_t pan = 7) {
        gusVoice(0);
        gusAddress(0x0A, current * kFrac);
        gusAddress(0x02, loopStart * kFrac);
        gusAddress(0x04, loopEnd * kFrac);
        gusByte(0x0D, 2);
        gusWord(0x09, volume);
        gusWord(0x01, fc);
        gusByte(0x0C, pan);
        gusByte(0x00, control);
    }
    void poke16(uint32_t sample, int16_t value) {
        uint32_t b = host::Gf1::sample16Byte(sample);
        gf1_->memory()[b] = static_cast<uint8_t>(value & 0xFF);
        gf1_->memory()[b + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
    // Mixed frames from now for `ms` milliseconds.
    std::vector<int16_t> playFor(unsigned ms, size_t* firstFrame = nullptr) {
        machine().flushAudio(machine().now());
        size_t from = capture_.frames();
        pc::delay(ms);
        machine().flushAudio(machine().now());
        if (firstFrame) *firstFrame = from;
        return {capture_.samples.begin() + static_cast<long>(2 * from), capture_.samples.end()};
    }
};

TEST_F(Gf1Test, CardMemoryPokeAndPeekAcrossTheMegabyte) {
    const uint32_t addresses[] = {0, 1, 0xFFFF, 0x10000, 0x7FFFF, 0x80000, 0xFFFFF};
    uint8_t v = 0x11;
    for (uint32_t a : addresses) gusPoke(a, v++);
    v = 0x11;
    for (uint32_t a : addresses) EXPECT_EQ(gusPeek(a), v++) << std::hex << a;
    EXPECT_EQ(gf1_->memory()[0x80000], 0x16);
}

TEST(Gf1Probe, TestByteComesBackOnlyWhereACardSits) {
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed);
        host::Machine m;
        m.makeCurrent();
        auto& dma = host::Dma8237::install(m);
        if (installed) host::Gf1::install(m, dma);
        pc::outp(0x343, 0x43);
        pc::outpw(0x344, 0);
        pc::outp(0x343, 0x44);
        pc::outp(0x345, 0);
        pc::outp(0x347, 0xAA);
        EXPECT_EQ(pc::inp(0x347), installed ? 0xAA : 0xFF);
    }
}

TEST_F(Gf1Test, AddressRegistersUseTheTwentyNineBitEncoding) {
    struct Case { uint32_t sample, frac; uint16_t high, low; };
    const Case cases[] = {
        {0, 0, 0, 0},
        {4095, 0, 31, 0xFE00},
        {4096, 0, 32, 0},
        {8192, 0, 64, 0},
        {0xFFFFF, 0x1FF, 0x1FFF, 0xFFFF},
        {1234, 0x100, 1234 >> 7, ((1234 & 0x7F) << 9) | 0x100},
    };
    gusVoice(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        gusAddress(0x0A, c.sample * kFrac + c.frac);
        EXPECT_EQ(gusReadWord(0x8A), c.high);
        EXPECT_EQ(gusReadWord(0x8B), c.low);
        EXPECT_EQ(gf1_->voiceAddress(5), c.sample * kFrac + c.frac);
        // Loop registers read back the same way.
        gusAddress(0x04, c.sample * kFrac + c.frac);
        EXPECT_EQ(gusReadWord(0x84), c.high);
        EXPECT_EQ(gusReadWord(0x85), c.low);
    }
    EXPECT_EQ(gf1_->voiceAddress(0), 0u);  // other voices untouched
}

TEST_F(Gf1Test, LoopingVoiceAtHalfSpeedAdvances22050SamplesASecondAndWraps) {
    startVoice(0, 0, 8192);
    uint32_t before = gusReadAddress();
    host::Time t0 = machine().now();
    pc::delay(1000);
    uint32_t after = gusReadAddress();
    host::Time t1 = machine().now();
    // Chip samples that fell between the two reads, half a sample each.
    int64_t chip = int64_t(std::floor(t1 * 44100.0L / 1e9L)) - int64_t(std::floor(t0 * 44100.0L / 1e9L));
    uint32_t expected = static_cast<uint32_t>((before + chip * kFrac / 2) % (8192 * kFrac));
    EXPECT_EQ(after, expected);
    EXPECT_NEAR(double(chip) / 2, 22050.0, 1.0);
    EXPECT_LT(after, 8192 * kFrac);
    EXPECT_TRUE(gf1_->voiceRunning(0));
}

TEST_F(Gf1Test, ActiveVoiceCountSetsTheMixRate) {
    struct Case { uint8_t reg; double rate; };
    for (Case c : {Case{0xCD, 44100.0}, Case{0xDB, 22050.0}, Case{0xDF, 19293.75}, Case{0xC0, 44100.0}}) {
        SCOPED_TRACE(int(c.reg));
        gusVoice(0);
        gusByte(0x0E, c.reg);
        EXPECT_EQ(gusReadByte(0x8E), c.reg);
        // One sample per chip sample: the position counts chip samples.
        startVoice(0, 0, 0xFFFFF, 0x0400);
        uint32_t a0 = gusReadAddress();
        pc::delay(1000);
        uint32_t a1 = gusReadAddress();
        EXPECT_NEAR(double(a1 - a0) / kFrac, c.rate, 1.5);
    }
}

TEST_F(Gf1Test, VoiceWithoutLoopStopsAtItsEnd) {
    startVoice(100, 0, 200, 0x0400, 0x04);
    pc::delay(2);  // 88 samples: still running
    EXPECT_EQ(gusReadByte(0x80) & 1, 0);
    pc::delay(5);
    EXPECT_EQ(gusReadByte(0x80) & 1, 1);
    EXPECT_EQ(gusReadAddress(), 200 * kFrac);
    // Stopping a voice by its control register holds its address.
    startVoice(0, 0, 8192);
    pc::delay(1);
    gusByte(0x00, 0x02);
    uint32_t held = gusReadAddress();
    pc::delay(5);
    EXPECT_EQ(gusReadAddress(), held);
}

TEST_F(Gf1Test, DmaUploadLandsAtTheCardAddress) {
    struct Case { uint8_t control; uint8_t flipEven, flipOdd; };
    const Case cases[] = {
        {0x41, 0x00, 0x00},  // 16-bit data, as loaded
        {0xC1, 0x00, 0x80},  // 16-bit data, sign of each sample flipped
        {0x81, 0x80, 0x80},  // 8-bit data, sign of each byte flipped
    };
    constexpr uint32_t kSource = 0x31000;
    for (uint32_t i = 0; i < 8192; ++i) memory()[kSource + i] = static_cast<uint8_t>(i * 13 + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.control));
        std::fill(gf1_->memory(), gf1_->memory() + 0x10000, uint8_t{0});
        programDma(3, kSource, 8192, 0x48);
        gusReadByte(0x41);
        gusWord(0x42, 512);  // card byte 8192
        gusByte(0x41, c.control);
        EXPECT_TRUE(gf1_->uploading());
        pc::delay(20);  // 8192 bytes at 650 kHz take 12.6 ms
        EXPECT_FALSE(gf1_->uploading());
        for (uint32_t i = 0; i < 8192; ++i) {
            uint8_t want = static_cast<uint8_t>((i * 13 + 1) ^ ((i & 1) ? c.flipOdd : c.flipEven));
            ASSERT_EQ(gf1_->memory()[8192 + i], want) << i;
        }
        EXPECT_EQ(gf1_->memory()[8191], 0);
        EXPECT_EQ(gf1_->memory()[16384], 0);
        EXPECT_FALSE(dma_->ready(3));
        // The terminal count shows once in the DMA control register.
        EXPECT_EQ(gusReadByte(0x41) & 0x40, 0x40);
        EXPECT_EQ(gusReadByte(0x41) & 0x40, 0x00);
    }
}

TEST_F(Gf1Test, OutputLevelFollowsVolumeAndPan) {
    for (uint32_t i = 0; i < 8200; ++i) poke16(i, 8192);
    struct Case { uint16_t volume; uint8_t pan; int left, right; };
    const Case cases[] = {
        {0xFFF0, 7, 8192, 8192},
        {0xEFF0, 7, 4096, 4096},  // 256 steps down: -6 dB
        {0xDFF0, 7, 2048, 2048},
        {0xFFF0, 0, 8192, 0},
        {0xFFF0, 15, 0, 8192},
        {0xFFF0, 11, 4096, 8192},
        {0x0000, 7, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        SCOPED_TRACE(int(c.pan));
        startVoice(0, 0, 8192, 0x0200, 0x0C, c.volume, c.pan);
        pc::delay(1);
        auto out = playFor(20);
        ASSERT_GT(out.size(), 800u);
        for (size_t k = 0; k < out.size(); k += 2) {
            ASSERT_NEAR(out[k], c.left, 1) << k;
            ASSERT_NEAR(out[k + 1], c.right, 1) << k;
        }
    }
    // Without the DAC the voice runs but nothing comes out.
    gusByte(0x4C, 1);
    startVoice(0, 0, 8192);
    auto out = playFor(20);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    EXPECT_TRUE(gf1_->voiceRunning(0));
}

TEST_F(Gf1Test, RampPlaysInterpolatedAtTheOutputRate) {
    for (uint32_t i = 0; i < 8200; ++i) poke16(i, static_cast<int16_t>(i * 4 - 16384));
    size_t first = 0;
    startVoice(0, 0, 8192);
    host::Time start = machine().now();
    auto out = playFor(100, &first);
    // Output sample k shows the voice after the chip samples before it:
    // position (k - k0) / 2, which falls between two ramp samples every
    // other time and comes out interpolated (2 between 0 and 4).
    int64_t k0 = int64_t(std::floor(start * 44100.0L / 1e9L)) + 1;
    for (size_t j = 0; j < out.size() / 2; ++j) {
        int64_t k = int64_t(first + j);
        if (k < k0) continue;
        int64_t halfSamples = k - k0;
        int want = int(halfSamples * 2 - 16384);
        ASSERT_EQ(out[2 * j], want) << k;
        ASSERT_EQ(out[2 * j + 1], want) << k;
    }
    EXPECT_GT(out.size() / 2, 4400u);
}

}  // namespace

namespace {

class Gf1RampTest : public Gf1Test {};

TEST_F(Gf1RampTest, VolumeRampsStepAtTheirRateAndStopAtTheirBound) {
    struct Case { uint8_t rate; uint8_t control; int chipSamplesToEnd; uint16_t endVolume; };
    // From 0x1000 up to 0xF000 (12-bit 0x100 .. 0xF00): 0xE00 units.
    const Case cases[] = {
        {0x3F, 0x00, (0xE00 + 62) / 63, 0xF000},            // 63 a sample
        {0x40 | 0x10, 0x00, 8 * (0xE00 / 16), 0xF000},      // 16 every 8 samples
        {0x3F, 0x40, 0, 0x1000},                             // decreasing: at once to the low bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.rate));
        gusVoice(3);
        gusWord(0x09, (c.control & 0x40) ? 0x1100 : 0x1000);
        gusByte(0x06, c.rate);
        gusByte(0x07, 0x10);
        gusByte(0x08, 0xF0);
        host::Time t0 = machine().now();
        gusByte(0x0D, c.control);
        // Half-way (in chip samples) the ramp is still moving.
        if (c.chipSamplesToEnd > 100) {
            machine().waitUntil(t0 + host::Time(c.chipSamplesToEnd) * 22676 / 2);
            EXPECT_EQ(gusReadByte(0x8D) & 1, 0);
            uint16_t mid = gusReadWord(0x89);
            EXPECT_GT(mid, 0x1000);
            EXPECT_LT(mid, 0xF000);
        }
        machine().waitUntil(t0 + host::Time(c.chipSamplesToEnd + 20) * 22676);
        EXPECT_EQ(gusReadWord(0x89), c.endVolume);
        EXPECT_EQ(gusReadByte(0x8D) & 1, 1);
    }
}

TEST_F(Gf1RampTest, EndOfALoopAndOfARampRaiseTheirInterrupts) {
    gusVoice(2);
    gusAddress(0x0A, 0);
    gusAddress(0x02, 0);
    gusAddress(0x04, 100 * 512);
    gusWord(0x01, 0x0400);
    gusByte(0x00, 0x08 | 0x20);  // looping, interrupt at the loop end
    pc::delay(5);
    EXPECT_EQ(gusReadByte(0x8F), 0x60 | 2);
    gusByte(0x00, 0x02);
    pc::delay(5);
    EXPECT_EQ(gusReadByte(0x8F), 0xE0);  // the read cleared it
    gusWord(0x09, 0x1000);
    gusByte(0x06, 0x3F);
    gusByte(0x07, 0x10);
    gusByte(0x08, 0x20);
    gusByte(0x0D, 0x20);
    pc::delay(5);
    EXPECT_EQ(gusReadByte(0x8F), 0xA0 | 2);
    EXPECT_EQ(gusReadByte(0x8F), 0xE0);
}

}  // namespace

namespace {

class Gf1WordChannelTest : public CardRig {};

// On a 16-bit channel the card takes words; register 0x41 bit 2 says whether
// register 0x42 holds the address as for a 16-bit voice.
TEST_F(Gf1WordChannelTest, UploadOnChannel5) {
    addGf1(5);
    constexpr uint32_t kSource = 0x34000;
    for (uint32_t i = 0; i < 8192; ++i) memory()[kSource + i] = static_cast<uint8_t>(i * 5 + 7);
    struct Case { uint8_t control; uint32_t landsAt; };
    for (Case c : {Case{0x41, 8192}, Case{0x45, host::Gf1::sample16Byte(512 * 16)}}) {
        SCOPED_TRACE(int(c.control));
        std::fill(gf1_->memory(), gf1_->memory() + 0x40000, uint8_t{0});
        programDma(5, kSource, 8192, 0x48);
        gusWord(0x42, 512);
        gusByte(0x41, c.control);
        pc::delay(20);  // 4096 words
        EXPECT_FALSE(gf1_->uploading());
        for (uint32_t i = 0; i < 8192; ++i)
            ASSERT_EQ(gf1_->memory()[c.landsAt + i], static_cast<uint8_t>(i * 5 + 7)) << i;
        EXPECT_EQ(gf1_->memory()[c.landsAt + 8192], 0);
    }
}

}  // namespace
