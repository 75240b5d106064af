// The sound device against the emulated cards: detection through the
// environment the host sets, and the stream keeping the ring fed while the
// card plays in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/audio_fakes.h"
#include "support/card_rig.h"
#include "host/devices/cards.h"
#include "support/test_pc.h"

namespace {

using audiotest::ScopedEnv;

// The main song decoded on its own, half by half.
class Halves {
public:
    explicit Halves(const std::vector<uint8_t>& song) : data_(song) {
        data_.resize(static_cast<size_t>(kMainSongBytes + kSongReadMargin), 0);
        resetDecoder(state_);
    }
    std::vector<uint8_t> blaster() {
        std::vector<uint8_t> out(4096);
        offset_ += decodeStereo(state_, data_.data() + offset_, left_, right_);
        for (int i = 0; i < 2048; ++i) {
            out[2 * i] = static_cast<uint8_t>((left_[i] + 32767) >> 8);
            out[2 * i + 1] = static_cast<uint8_t>((right_[i] + 32767) >> 8);
        }
        return out;
    }
    std::vector<uint8_t> ultrasound() {
        std::vector<uint8_t> out(8192);
        for (int round = 0; round < 2; ++round) {
            offset_ += decodeStereo(state_, data_.data() + offset_, left_, right_);
            for (int i = 0; i < 2048; ++i) {
                const int v = (left_[i] + right_[i]) / 2;
                out[4096 * round + 2 * i] = static_cast<uint8_t>(v & 0xFF);
                out[4096 * round + 2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
            }
        }
        return out;
    }

private:
    std::vector<uint8_t> data_;
    AdpcmState state_{};
    int32_t offset_ = 0;
    int16_t left_[2048] = {}, right_[2048] = {};
};

class CardsTest : public testpc::PcTest {
protected:
    void SetUp() override {
        testpc::PcTest::SetUp();
        audiotest::resetAudioState();
        song_ = audiotest::adpcmBytes(256 * 1024, 31, true);
        std::vector<uint8_t> entry(kSongHeaderBytes, 0xEE);
        entry.insert(entry.end(), song_.begin(), song_.end());
        addEntry("velmorak.wav", entry);
        std::vector<uint8_t> end(kSongHeaderBytes, 0xEE);
        auto endSong = audiotest::adpcmBytes(8192, 32, false);
        end.insert(end.end(), endSong.begin(), endSong.end());
        addEntry("end.wav", end);
        writeArchive();
    }
    void TearDown() override {
        audiotest::resetAudioState();
        testpc::PcTest::TearDown();
    }

    // Cards as the host installs them, and the environment it sets for them.
    void install() {
        cards_ = host::installCards(machine(), options_);
        // The old values go back first, so each install starts from the user's.
        ultrasnd_.reset();
        blaster_.reset();
        ultrasnd_ = std::make_unique<ScopedEnv>(
            "ULTRASND", options_.gus ? host::ultrasndVariable(options_.gf1).c_str() : nullptr);
        blaster_ = std::make_unique<ScopedEnv>(
            "BLASTER", options_.soundBlaster ? host::blasterVariable(options_.blaster).c_str() : nullptr);
    }

    host::CardOptions options_;
    host::InstalledCards cards_;
    std::unique_ptr<ScopedEnv> ultrasnd_, blaster_;
    std::vector<uint8_t> song_;
};

TEST_F(CardsTest, DetectionFollowsTheInstalledCards) {
    struct Case {
        bool gus, sb;
        uint8_t dspMajor, dspMinor;
        int choice;
        int kind;
        const char* output;
    };
    for (const Case& c : {Case{true, true, 4, 5, 0, 1, ""}, Case{false, true, 4, 5, 0, 2, ""},
                          Case{true, true, 4, 5, 2, 2, ""}, Case{false, true, 3, 2, 0, 2, ""},
                          Case{false, true, 2, 1, 0, 0, "Sound Blaster Pro, SB16 or better required!\r\n"},
                          Case{false, true, 4, 5, 1, 0, ""}}) {
        SCOPED_TRACE(testing::Message() << c.gus << c.sb << int(c.dspMajor) << c.choice);
        machine_ = std::make_unique<host::Machine>(config_);
        machine_->makeCurrent();
        audiotest::resetAudioState();
        options_.gus = c.gus;
        options_.soundBlaster = c.sb;
        options_.blaster.dspMajor = c.dspMajor;
        options_.blaster.dspMinor = c.dspMinor;
        install();
        testing::internal::CaptureStdout();
        const int found = SoundDevice::instance()->detect(c.choice);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(found != 0, c.kind != 0);
        EXPECT_EQ(SoundDevice::instance()->kind, c.kind);
    }
}

// One card at a time: where its ring lives, how big a half is, which half
// the card is in, and the rate its position counts at.
struct CardCase {
    const char* name;
    bool gus;                                  // the Ultrasound installed too
    int choice;                                // the show's argument
    int kind;                                  // what detection must answer
    double rate;                               // position units a second
    size_t halfBytes;
    std::vector<uint8_t> (Halves::*next)();    // the next half as the card holds it
    const uint8_t* (*ring)(SoundDevice*, const host::InstalledCards&);
    int (*half)(const SoundDevice*);
    bool (*playing)(const host::InstalledCards&);  // the card's own view
};

const CardCase kCardCases[] = {
    // The GF1 plays 16-bit mono out of card memory, 8192 bytes a half; the
    // position counts 44100 a second.
    {"Ultrasound", true, 1, 1, 44100, 8192, &Halves::ultrasound,
     [](SoundDevice*, const host::InstalledCards& c) -> const uint8_t* { return c.gf1->memory(); },
     [](const SoundDevice* d) { return d->lastVoicePosition >= 2048 ? 1 : 0; },
     [](const host::InstalledCards& c) { return c.gf1->voiceRunning(0); }},
    // The Sound Blaster plays 8-bit stereo out of the DMA ring, 4096 bytes a
    // half; the position counts at time constant 233, 1e6 / 23 a second.
    {"Blaster", false, 0, 2, 43478, 4096, &Halves::blaster,
     [](SoundDevice* d, const host::InstalledCards&) -> const uint8_t* { return pc::linear(d->dmaBlocks[0].address); },
     [](const SoundDevice* d) { return d->lastDmaPosition > 4096 ? 1 : 0; },
     [](const host::InstalledCards& c) { return c.soundBlaster->highSpeed(); }},
};

class CardsPlayTest : public CardsTest, public ::testing::WithParamInterface<CardCase> {};

// The half the card is in holds the stretch meant for it, so no half plays
// twice and none is skipped; the position follows the emulated clock.
TEST_P(CardsPlayTest, EachHalfPlaysOnceAndThePositionFollowsTheClock) {
    const CardCase& card = GetParam();
    options_.gus = card.gus;
    install();
    SoundDevice* dev = SoundDevice::instance();
    ASSERT_NE(dev->detect(card.choice), 0);
    ASSERT_EQ(dev->kind, card.kind);
    dev->loadSongs();
    dev->start();
    const host::Time t0 = machine().now();
    Halves ref(song_);
    // The Blaster's ring is filled whole before the start; the Ultrasound's
    // second half is written while the first plays.
    std::vector<uint8_t> expected[2] = {(ref.*card.next)(), {}};
    if (!card.gus) expected[1] = (ref.*card.next)();
    const uint8_t* ring = card.ring(dev, cards_);
    int checked = 0;
    for (int frame = 0; frame < 240; ++frame) {  // four seconds
        pc::delay(16);
        const int32_t readBefore = dev->songs[0].readOffset;
        ASSERT_EQ(dev->refill(), 1);
        const uint32_t position = dev->playPosition();
        const double seconds = static_cast<double>(machine().now() - t0) / 1e9;
        EXPECT_NEAR(position, seconds * card.rate, 8) << frame;
        const int half = card.half(dev);
        // A refill wrote the half the card is not in.
        if (dev->songs[0].readOffset != readBefore) expected[1 - half] = (ref.*card.next)();
        if (!expected[half].empty()) {
            EXPECT_TRUE(std::equal(expected[half].begin(), expected[half].end(), ring + card.halfBytes * half))
                << frame;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
    EXPECT_TRUE(card.playing(cards_));
    dev->stop();
    EXPECT_FALSE(card.playing(cards_));
}

// What leaves the GF1 is the decoded song at every output sample: the voice
// moves half a sample per output sample, so one output in two is a song
// sample and the other lies between that sample and the next, also across
// the ring's loop point, where the voice blends toward the byte past the ring.
TEST_F(CardsTest, UltrasoundOutputIsTheSongAtEverySampleAcrossLoopPoints) {
    install();
    cardrig::SoundCapture capture;
    machine().setFrontEnd(&capture);
    SoundDevice* dev = SoundDevice::instance();
    ASSERT_NE(dev->detect(1), 0);
    dev->loadSongs();
    dev->start();
    for (int frame = 0; frame < 150; ++frame) {  // 2.5 s, six loops of the ring
        pc::delay(16);
        ASSERT_EQ(dev->refill(), 1);
    }
    machine().flushAudio(machine().now());
    std::vector<int16_t> song;
    Halves ref(song_);
    for (int h = 0; h < 14; ++h) {
        const std::vector<uint8_t> half = ref.ultrasound();
        for (size_t i = 0; i < half.size(); i += 2)
            song.push_back(static_cast<int16_t>(half[i] | (half[i + 1] << 8)));
    }
    // The output sample at which the voice plays song sample 0.
    auto startsAt = [&](size_t o) {
        for (size_t m = 0; m < 500; ++m)
            if (o + 2 * m >= capture.frames() || capture.left(o + 2 * m) != song[m]) return false;
        return true;
    };
    size_t origin = 0;
    while (origin < 44100 && !startsAt(origin)) ++origin;
    ASSERT_LT(origin, 44100u);
    size_t checked = 0, loopPoints = 0;
    for (size_t j = origin; j + 1 < capture.frames(); ++j) {
        const size_t k = (j - origin) / 2;
        if (k + 1 >= song.size()) break;
        const int v = capture.left(j);
        if ((j - origin) % 2 == 0) {
            ASSERT_EQ(v, song[k]) << "output " << j << ", song sample " << k;
        } else {
            ASSERT_GE(v, std::min(song[k], song[k + 1])) << "output " << j << ", song sample " << k;
            ASSERT_LE(v, std::max(song[k], song[k + 1])) << "output " << j << ", song sample " << k;
            if (k % 8192 == 8191) ++loopPoints;
        }
        EXPECT_EQ(capture.right(j), v);
        ++checked;
    }
    EXPECT_GT(checked, 44100u * 2);
    EXPECT_GE(loopPoints, 5u);
}

INSTANTIATE_TEST_SUITE_P(Cards, CardsPlayTest, ::testing::ValuesIn(kCardCases),
                         [](const ::testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });

TEST_F(CardsTest, UltrasoundPositionHoldsWhenPolledWithoutPause) {
    // A frame loop with nothing to draw polls the card back to back; the
    // voice moves on between the reads of the address's two halves.
    install();
    SoundDevice* dev = SoundDevice::instance();
    ASSERT_NE(dev->detect(1), 0);
    dev->loadSongs();
    dev->start();
    const host::Time t0 = machine().now();
    uint32_t last = 0;
    int32_t lastPairs = -1;
    int loops = 0;
    while (machine().now() - t0 < 2 * host::kNsPerSecond) {
        ASSERT_EQ(dev->refill(), 1);
        const uint32_t position = dev->playPosition();
        ASSERT_GE(position, last);
        const double seconds = static_cast<double>(machine().now() - t0) / 1e9;
        ASSERT_NEAR(position, seconds * 44100, 8);
        last = position;
        if (dev->lastVoicePosition < lastPairs) ++loops;
        lastPairs = dev->lastVoicePosition;
    }
    // 8192 samples at 22050 a second: a loop every 0.3715 s.
    EXPECT_EQ(loops, 5);
}

}  // namespace
