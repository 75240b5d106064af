// What a listener hears of a card playing tones at a rate other than the
// output's (a Sound Blaster at 21 739 frames a second, a GF1 mixing 32 voices
// at 19 294 Hz): the tone itself, flat through the pass band, and none of the
// images of the card's rate, nor their fold-back around the 44 100 Hz output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/card_rig.h"

namespace {

using cardrig::CardRig;
using cardrig::programDma;

constexpr uint32_t kRing = 0x20000;
constexpr uint32_t kRingBytes = 8192;  // 4096 stereo frames

// Amplitude of the component at `f` Hz (Blackman-Harris window).
double amplitudeAt(const std::vector<double>& x, double f) {
    double re = 0, im = 0, sum = 0;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) {
        const double a = 2 * M_PI * double(i) / double(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
        re += w * x[i] * std::cos(2 * M_PI * f * double(i) / 44100.0);
        im += w * x[i] * std::sin(2 * M_PI * f * double(i) / 44100.0);
        sum += w;
    }
    return 2 * std::sqrt(re * re + im * im) / sum;
}

class SoundBlasterTones : public CardRig {
protected:
    void SetUp() override {
        CardRig::SetUp();
        addSoundBlaster();
    }
    // Plays a stereo sine of `cycles` periods per ring (so the ring loops
    // seamlessly) for a second and returns the left side heard after 0.25 s.
    std::vector<double> play(int cycles, double amplitude) {
        for (uint32_t m = 0; m < kRingBytes / 2; ++m) {
            const double v = 127.5 + amplitude * std::sin(2 * M_PI * cycles * double(m) / (kRingBytes / 2));
            memory()[kRing + 2 * m] = memory()[kRing + 2 * m + 1] = static_cast<uint8_t>(std::lround(v));
        }
        EXPECT_EQ(sbReset(), 0xAA);
        dsp({0xD1});
        pc::outp(kSb + 4, 0x0E);
        pc::outp(kSb + 5, 0x02);
        dsp({0x40, 233});
        programDma(1, kRing, kRingBytes, 0x58);
        dsp({0x48, 0xFF, 0x0F, 0x90});
        machine().flushAudio(machine().now());
        const size_t from = capture_.frames() + 44100 / 4;
        pc::delay(1000);
        machine().flushAudio(machine().now());
        std::vector<double> left;
        for (size_t k = from; k < from + 32768 && k < capture_.frames(); ++k) left.push_back(capture_.left(k));
        return left;
    }
};

TEST_F(SoundBlasterTones, ImagesAndFoldBackStayFarBelowTheToneAndThePassBandIsFlat) {
    const double frameRate = 1e6 / 46.0;
    const double amplitude = 100;  // of 127.5
    // 188, 942 and 1696 periods a ring: about 1, 5 and 9 kHz.
    for (int cycles : {188, 942, 1696}) {
        const double f = cycles * frameRate / 4096;
        SCOPED_TRACE(f);
        const std::vector<double> left = play(cycles, amplitude);
        ASSERT_EQ(left.size(), 32768u);
        const double tone = amplitudeAt(left, f);
        // The pass band: the tone at the level the bytes give it.
        EXPECT_NEAR(20 * std::log10(tone / (amplitude * 256)), 0.0, 0.5);
        // The images of the card's rate, and where a DAC read at 44 100 Hz
        // folds them back.
        for (double spur : {frameRate - f, 44100 - frameRate - f, 44100 - frameRate + f, std::fabs(f - 622),
                            f + 622}) {
            if (spur >= 22050 || spur < 20) continue;
            SCOPED_TRACE(spur);
            EXPECT_LT(20 * std::log10(amplitudeAt(left, spur) / tone), -60.0);
        }
    }
}

// The spurs a DAC read at 44 100 Hz would leave around a tone at `f` from a
// card at `rate`, each at least 60 dB below the tone.
void expectCleanTone(const std::vector<double>& left, double f, double rate, double expectedAmplitude) {
    const double tone = amplitudeAt(left, f);
    EXPECT_NEAR(20 * std::log10(tone / expectedAmplitude), 0.0, 0.5);
    const double fold = 2 * rate - 44100;  // the second image's fold-back distance
    for (double spur : {rate - f, 44100 - rate - f, 44100 - rate + f, std::fabs(f - fold), f + fold}) {
        if (spur >= 22050 || spur < 20 || std::fabs(spur - f) < 20) continue;
        SCOPED_TRACE(spur);
        EXPECT_LT(20 * std::log10(amplitudeAt(left, spur) / tone), -60.0);
    }
}

class Gf1Tones : public CardRig {
protected:
    void SetUp() override {
        CardRig::SetUp();
        addGf1();
    }
};

TEST_F(Gf1Tones, ThirtyTwoVoicesAreBandLimitedFromTheChipsRate) {
    constexpr uint32_t kLoop = 4096;  // samples
    const double chipRate = 617400.0 / 32;
    // About 1.9 and 7.5 kHz: the chip's Nyquist frequency is 9.6 kHz, and the
    // pass band ends where the first image is still 60 dB down.
    for (int cycles : {400, 1592}) {
        const double f = cycles * chipRate / kLoop;
        SCOPED_TRACE(f);
        uint8_t* card = gf1_->memory();
        for (uint32_t i = 0; i < kLoop + 1; ++i) {
            const int16_t v = static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * cycles * double(i) / kLoop)));
            card[2 * i] = static_cast<uint8_t>(v & 0xFF);
            card[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        }
        std::vector<int32_t> tap;
        gf1_->tapDac(&tap);
        gusByte(0x4C, 3);
        gusByte(0x0E, 0xC0 + 31);
        gusVoice(0);
        gusAddress(0x0A, 0);
        gusAddress(0x02, 0);
        gusAddress(0x04, kLoop << 9);
        gusWord(0x09, 0xFFF0);
        gusWord(0x01, 0x0400);  // one sample per chip sample
        gusByte(0x0C, 7);
        gusByte(0x00, 0x0C);
        machine().flushAudio(machine().now());
        const size_t from = capture_.frames() + 44100 / 4;
        pc::delay(1000);
        machine().flushAudio(machine().now());
        gusByte(0x00, 0x03);
        gf1_->tapDac(nullptr);
        // The chip's own samples, before the output stage: the table itself.
        ASSERT_NEAR(double(tap.size() / 2), chipRate, chipRate * 0.01);
        auto table = [&](uint32_t i) { return static_cast<int16_t>(card[2 * i] | (card[2 * i + 1] << 8)); };
        size_t at = 1;  // the table's first sample is 0: the voice starts where its second one comes
        while (at + 1 < tap.size() / 2 && !(tap[2 * at] == table(1) && tap[2 * at + 2] == table(2))) ++at;
        --at;
        for (size_t m = at; m < at + 2 * kLoop && m + 1 < tap.size() / 2; ++m) {
            const uint32_t i = static_cast<uint32_t>(m - at) % kLoop;
            ASSERT_EQ(tap[2 * m], table(i)) << m;
        }
        std::vector<double> left;
        for (size_t k = from; k < from + 32768 && k < capture_.frames(); ++k) left.push_back(capture_.left(k));
        ASSERT_EQ(left.size(), 32768u);
        expectCleanTone(left, f, chipRate, 20000);
    }
}

}  // namespace
