/*
 * Drives SoundDevice's streaming of the two ADPCM songs through fake cards and checks each
 * refilled half against a separate decode. Reference decodes the bare song in the order the device
 * should: one decode call per 4096-byte Sound Blaster half, two per 8192-byte Ultrasound half.
 * StreamTest writes both songs into the archive behind a header and attaches a card. The tests
 * then move the fake DMA count or voice position and call refill(). A Reference has to be advanced
 * through every half the device has already written, so most tests first skip the halves that
 * start() filled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "support/audio_fakes.h"
#include "support/test_pc.h"

namespace {

using audiotest::FakeDmaCount;
using audiotest::FakeDsp;
using audiotest::FakeGf1;
using audiotest::PortRecorder;

// Reference resizes the song to kMainSongBytes + kSongReadMargin, so every byte past these
// generated ones is zero.
constexpr int32_t kMainEntryBytes = 64 * 1024;  // the rest of the main song is silence

// The song decoded on its own, half by half, the way each card wants it.
class Reference {
public:
    // Copies the song and zero-pads it to size + kSongReadMargin, so a decode near or past the end
    // reads zeros; the decoder starts reset at offset 0.
    Reference(const std::vector<uint8_t>& song, int32_t size, bool stereo) : data_(song), stereo_(stereo) {
        data_.resize(static_cast<size_t>(size + kSongReadMargin), 0);
        resetDecoder(state_);
    }
    // Resumes at a chosen offset with a given decoder state, for tests that plant mid-song state
    // in the device.
    void seek(int32_t offset, const AdpcmState& state) {
        offset_ = offset;
        state_ = state;
    }
    // 2048 frames as unsigned 8-bit left/right pairs.
    std::vector<uint8_t> blasterHalf() {
        std::vector<uint8_t> out(4096);
        decode();
        for (int i = 0; i < 2048; ++i) {
            // Signed to unsigned by (v + 32767) >> 8: 0 becomes 127, the level silent rings hold,
            // and 32767 becomes 255; a mono song writes its one channel to both bytes of the pair.
            out[2 * i] = static_cast<uint8_t>((left_[i] + 32767) >> 8);
            out[2 * i + 1] = static_cast<uint8_t>(((stereo_ ? right_[i] : left_[i]) + 32767) >> 8);
        }
        return out;
    }
    // 4096 mono samples as signed 16-bit little-endian.
    std::vector<uint8_t> ultrasoundHalf() {
        std::vector<uint8_t> out(8192);
        // Two decode calls of 2048 samples make the 4096; stereo is mixed by averaging, so L =
        // 1000 and R = -200 give 400.
        for (int round = 0; round < 2; ++round) {
            decode();
            for (int i = 0; i < 2048; ++i) {
                const int v = stereo_ ? (left_[i] + right_[i]) / 2 : left_[i];
                out[4096 * round + 2 * i] = static_cast<uint8_t>(v & 0xFF);
                out[4096 * round + 2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
            }
        }
        return out;
    }
    int32_t offset() const { return offset_; }

private:
    void decode() {
        // Advances by the byte count the decode call returns, so offset() can be compared with the
        // device's readOffset after the same halves.
        offset_ += stereo_ ? decodeStereo(state_, data_.data() + offset_, left_, right_)
                           : decodeMono(state_, data_.data() + offset_, left_);
    }
    std::vector<uint8_t> data_;
    bool stereo_;
    AdpcmState state_{};
    int32_t offset_ = 0;
    int16_t left_[2048] = {}, right_[2048] = {};
};

class StreamTest : public testpc::PcTest {
protected:
    void SetUp() override {
        testpc::PcTest::SetUp();
        audiotest::resetAudioState();
        mainSong_ = audiotest::adpcmBytes(kMainEntryBytes, 21, true);
        endSong_ = audiotest::adpcmBytes(kEndSongBytes, 22, false);
        addEntry("velmorak.wav", withHeader(mainSong_));
        addEntry("end.wav", withHeader(endSong_));
        // Both songs are in the archive before a load helper calls loadSongs.
        writeArchive();
    }
    void TearDown() override {
        audiotest::resetAudioState();
        testpc::PcTest::TearDown();
    }
    static std::vector<uint8_t> withHeader(const std::vector<uint8_t>& song) {
        // The references decode the song without these 0xEE bytes, so matching output shows the
        // device starts reading past the header.
        std::vector<uint8_t> entry(kSongHeaderBytes, 0xEE);
        entry.insert(entry.end(), song.begin(), song.end());
        return entry;
    }

    // A Sound Blaster on DMA channel 1 whose 8237 count the test sets.
    void loadBlaster() {
        auto& dsp = machine().attach(std::make_unique<FakeDsp>(0x220, 4, 5));
        machine().mapPorts(0x220, 0x22F, &dsp);
        dsp_ = &dsp;
        dma_ = &machine().attach(std::make_unique<FakeDmaCount>());
        dma_->attach(machine());
        // sbBase and sbDma name the same port and channel the fakes were attached with.
        sbBase = 0x220;
        sbDma = 1;
        dev_ = SoundDevice::instance();
        // kind 2 selects the Sound Blaster path in these tests, kind 1 the Ultrasound path.
        dev_->kind = 2;
        dev_->loadSongs();
    }
    // The 8237 counts down from 8191 as bytes go out, so play position 100 is count 8091; the fake
    // is given just this one count.
    void setBlasterPosition(int32_t bytes) { dma_->counts.assign(1, static_cast<uint16_t>(8191 - bytes)); }
    std::vector<uint8_t> ring(int32_t from, int32_t bytes) const {
        const uint8_t* r = pc::linear(dev_->dmaBlocks[0].address);
        return std::vector<uint8_t>(r + from, r + from + bytes);
    }

    // A GF1 on DMA channel 1 whose voice position the test sets.
    void loadUltrasound() {
        gf1_ = &machine().attach(std::make_unique<FakeGf1>(0x240));
        gf1_->mapAll(machine());
        gusBase = 0x240;
        gusDma = 1;
        dev_ = SoundDevice::instance();
        dev_->kind = 1;
        dev_->loadSongs();
    }
    // One pair is two 16-bit samples, four bytes, so pairs 2048 is byte 8192, the start of the
    // second half of the 16384-byte ring.
    void setVoicePosition(int32_t pairs) { gf1_->setSample(static_cast<uint32_t>(pairs) * 2); }
    std::vector<uint8_t> staging(int index) const {
        const uint8_t* s = pc::linear(dev_->dmaBlocks[index].address);
        return std::vector<uint8_t>(s, s + 8192);
    }
    std::vector<uint8_t> cardMemory(uint32_t from, uint32_t bytes) const {
        return std::vector<uint8_t>(gf1_->dram.begin() + from, gf1_->dram.begin() + from + bytes);
    }

    // The main song is decoded as stereo over kMainSongBytes, the end song as mono over
    // kEndSongBytes.
    Reference mainReference() const { return Reference(mainSong_, kMainSongBytes, true); }
    Reference endReference() const { return Reference(endSong_, kEndSongBytes, false); }

    std::vector<uint8_t> mainSong_, endSong_;
    SoundDevice* dev_ = nullptr;
    FakeDsp* dsp_ = nullptr;
    FakeDmaCount* dma_ = nullptr;
    FakeGf1* gf1_ = nullptr;
};

TEST_F(StreamTest, RefillAnswersZeroUntilStartedAndOneEvenAfterStop) {
    loadBlaster();
    setBlasterPosition(100);
    // Before start, refill reports 0 and decodes nothing.
    EXPECT_EQ(dev_->refill(), 0);
    EXPECT_EQ(dev_->playPosition(), 0u);
    EXPECT_EQ(dev_->songs[0].readOffset, 0);  // nothing decoded
    dev_->start();
    EXPECT_EQ(dev_->refill(), 1);
    // After stop, refill still reports 1 and started stays 1.
    dev_->stop();
    EXPECT_EQ(dev_->refill(), 1);
    EXPECT_EQ(dev_->started, 1);
}

// ---------------------------------------------------------- Sound Blaster ----

TEST_F(StreamTest, BlasterStartPrimesBothHalvesBeforeTheCardStarts) {
    loadBlaster();
    PortRecorder rec(machine());
    dev_->start();
    // start fills both halves, so the reference must yield the first two halves in order.
    Reference ref = mainReference();
    EXPECT_EQ(ring(0, 4096), ref.blasterHalf());
    EXPECT_EQ(ring(4096, 4096), ref.blasterHalf());
    EXPECT_EQ(dev_->songs[0].readOffset, ref.offset());
    EXPECT_EQ(dsp_->commands.back(), 0x90);
    // The auto-initialised transfer covers the 8192-byte ring at block 0.
    EXPECT_EQ(dmaLastCount, 8191);
    // Port 0x02 is the 8237 channel 1 address register; the last two of its four writes are the
    // low and high bytes of block 0's address.
    auto address = rec.writesTo(0x02, 0x02);
    ASSERT_EQ(address.size(), 4u);
    EXPECT_EQ(address[2].value | (address[3].value << 8), dev_->dmaBlocks[0].address & 0xFFFF);
    EXPECT_EQ(dev_->playPosition(), 0u);
}

TEST_F(StreamTest, BlasterHalvesSwitchAbove4096AndTheRingWrapAdds8192) {
    loadBlaster();
    dev_->start();
    Reference ref = mainReference();
    // Skips the two halves start() already wrote.
    ref.blasterHalf();
    ref.blasterHalf();
    struct Step {
        int32_t position;
        int refilled;         // -1: nothing, 0: first half, 1: second half
        uint32_t playPosition;
    };
    // Up to 4096 the card is still in the first half, and 4097 refills half 0. A position below
    // the previous one means the ring wrapped, which adds 8192 and refills half 1: 8190 then 0
    // gives 8192, and a second wrap gives 16384 + 3.
    for (const Step& s : {Step{0, -1, 0}, Step{4095, -1, 4095}, Step{4096, -1, 4096},  // still the first half
                          Step{4097, 0, 4097}, Step{8190, -1, 8190},
                          Step{0, 1, 8192},                                          // wrapped
                          Step{4096, -1, 8192 + 4096}, Step{5000, 0, 8192 + 5000},
                          Step{3, 1, 16384 + 3}}) {
        SCOPED_TRACE(s.position);
        const auto before = ring(0, 8192);
        setBlasterPosition(s.position);
        EXPECT_EQ(dev_->refill(), 1);
        EXPECT_EQ(dev_->playPosition(), s.playPosition);
        const auto after = ring(0, 8192);
        if (s.refilled < 0) {
            EXPECT_EQ(after, before);
            continue;
        }
        // from is the half expected to be refilled, other the half that must keep its bytes.
        const int32_t from = 4096 * s.refilled, other = 4096 - from;
        EXPECT_EQ(ring(from, 4096), ref.blasterHalf());
        EXPECT_TRUE(std::equal(before.begin() + other, before.begin() + other + 4096, after.begin() + other));
        EXPECT_EQ(dev_->songs[0].readOffset, ref.offset());
    }
}

TEST_F(StreamTest, BlasterPositionWrapsAroundThirtyTwoBits) {
    loadBlaster();
    dev_->start();
    dev_->playedBase = INT32_MAX - 100;  // hours into the show
    setBlasterPosition(5000);
    dev_->refill();
    setBlasterPosition(10);
    dev_->refill();
    // 5000 then 10 is one wrap, so 8192 is added: 2147483547 + 8192 + 10 = 2147491749, counted
    // unsigned past INT32_MAX instead of turning negative.
    EXPECT_EQ(dev_->playPosition(), static_cast<uint32_t>(INT32_MAX - 100) + 8192u + 10u);
    // -8192 plus one wrap's 8192 is exactly 0, so the reading is just the position 10.
    dev_->playedBase = -8192;
    setBlasterPosition(5000);
    dev_->refill();
    setBlasterPosition(10);
    dev_->refill();
    EXPECT_EQ(dev_->playPosition(), 10u);
}

TEST_F(StreamTest, SelectingTheEndSongEveryFrameSwitchesOnceWithoutAJump) {
    loadBlaster();
    dev_->start();
    Reference endRef = endReference();
    int32_t position = 0;
    uint32_t last = dev_->playPosition();
    int32_t mainOffsetAtSwitch = -1;
    bool checkedFirstEndHalf = false;
    constexpr int32_t kPerFrame = 725;  // 43478 bytes a second at 60 frames
    for (int frame = 1; frame <= 120; ++frame) {
        // About every 11 frames the position wraps the 8192-byte ring, yet each frame's play
        // position must grow by exactly 725, across wraps and across the song switch.
        position = (position + kPerFrame) % 8192;
        setBlasterPosition(position);
        const int32_t endBefore = dev_->songs[1].readOffset;
        dev_->refill();
        const uint32_t now = dev_->playPosition();
        EXPECT_EQ(now - last, static_cast<uint32_t>(kPerFrame)) << frame;
        last = now;
        if (frame >= 40) {
            // Recorded once, at frame 40 before the first selectSong; the repeated selects that
            // follow must decode no more of the main song.
            if (mainOffsetAtSwitch < 0) mainOffsetAtSwitch = dev_->songs[0].readOffset;
            dev_->selectSong(1);
            EXPECT_EQ(dev_->currentSong, 1);
            EXPECT_EQ(dev_->songs[0].readOffset, mainOffsetAtSwitch);  // the main song rests
        }
        if (!checkedFirstEndHalf && endBefore == 0 && dev_->songs[1].readOffset > 0) {
            // The first end-song half: its first block, with a fresh decoder,
            // written as mono pairs into the half that was refilled.
            checkedFirstEndHalf = true;
            // writeIndex is used here as the byte offset of the half just refilled.
            EXPECT_EQ(ring(dev_->writeIndex, 4096), endRef.blasterHalf());
            EXPECT_EQ(dev_->songs[1].readOffset, endRef.offset());
        }
    }
    EXPECT_TRUE(checkedFirstEndHalf);
    // Later halves went on decoding the end song past its first block.
    EXPECT_GT(dev_->songs[1].readOffset, endRef.offset());
}

// An end-song read offset to plant, and whether the next half should start the song over.
struct RestartCase {
    int32_t readOffset;
    bool restarts;
};

class EndSongRestartTest : public StreamTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(EndSongRestartTest, StartsAgainOnlyAbove775000) {
    const RestartCase& c = GetParam();
    loadBlaster();
    dev_->start();
    dev_->selectSong(1);
    // Mid-song decoder state, as if the end song had been playing.
    Reference ref = endReference();
    AdpcmState state;
    resetDecoder(state);
    state.predictor[0] = 1234;
    state.stepIndex[0] = 40;
    state.blockBytesLeft = 100;
    dev_->songs[1].readOffset = c.readOffset;
    dev_->decoder = state;
    // 775000 and 1000 continue from the planted offset and decoder. 775001 and 776000 start again
    // at 0 with a fresh decoder, which the unseeked reference reproduces.
    if (!c.restarts) ref.seek(c.readOffset, state);
    // 5000 lies in the second half, so half 0 is the one refilled.
    setBlasterPosition(5000);
    dev_->refill();
    EXPECT_EQ(ring(0, 4096), ref.blasterHalf());
    EXPECT_EQ(dev_->songs[1].readOffset, ref.offset());
}

INSTANTIATE_TEST_SUITE_P(Offsets, EndSongRestartTest,
                         ::testing::Values(RestartCase{775000, false}, RestartCase{775001, true},
                                           RestartCase{776000, true}, RestartCase{1000, false}));

TEST_F(StreamTest, EndSongLoopsForeverOnBothCards) {
    for (int kind : {2, 1}) {
        SCOPED_TRACE(kind);
        if (kind == 2) {
            loadBlaster();
        } else {
            // The Blaster run's audio state is reset before the Ultrasound is loaded in the same
            // test.
            audiotest::resetAudioState();
            loadUltrasound();
        }
        dev_->start();
        dev_->selectSong(1);
        int restarts = 0;
        int32_t half = 0;
        for (int fill = 0; fill < 1700; ++fill) {
            const int32_t before = dev_->songs[1].readOffset;
            // Alternating positions put the card in the other half every time, so each refill
            // decodes a half: 5000/100 on the Blaster, pairs 0/3000 on the Ultrasound.
            half ^= 1;
            if (kind == 2) setBlasterPosition(half ? 5000 : 100);
            else setVoicePosition(half ? 0 : 3000);
            dev_->refill();
            const int32_t after = dev_->songs[1].readOffset;
            // An offset smaller than before means the song started again.
            if (after < before) ++restarts;
            // Decoding always starts at 775000 or before, so it never reads
            // more than 868 bytes past the song's data.
            EXPECT_LE(after, kEndSongBytes + 868);
            if (before > kEndSongRestart) {
                EXPECT_LE(after, 2 * 1032);  // started again from the top
            }
        }
        EXPECT_GE(restarts, 1);
    }
}

TEST_F(StreamTest, BlasterPlaysSilenceOnceTheSongIsExhausted) {
    loadBlaster();
    dev_->start();
    // 4064 bytes past the end still decodes (zeros from the margin)...
    dev_->songs[0].readOffset = kMainSongBytes + 4064;
    // blockBytesLeft 0 makes the next decode begin with a block header.
    dev_->decoder.blockBytesLeft = 0;
    setBlasterPosition(5000);
    dev_->refill();
    EXPECT_GT(dev_->songs[0].readOffset, kMainSongBytes + 4064);
    EXPECT_LE(dev_->songs[0].readOffset, kMainSongBytes + kSongReadMargin);
    // ...one byte more is the end: the whole ring holds the zero level.
    std::memset(pc::linear(dev_->dmaBlocks[0].address), 0x42, 8192);
    dev_->songs[0].readOffset = kMainSongBytes + 4065;
    // The 0x42 fill shows the zero level is written over all 8192 bytes, not one half; positions
    // 100, 5000, 100 check that it stays so and readOffset never moves.
    for (int32_t position : {100, 5000, 100}) {
        setBlasterPosition(position);
        dev_->refill();
        EXPECT_EQ(ring(0, 8192), std::vector<uint8_t>(8192, 127));
        EXPECT_EQ(dev_->songs[0].readOffset, kMainSongBytes + 4065);
    }
}

// ------------------------------------------------------------- Ultrasound ----

TEST_F(StreamTest, UltrasoundStartPokesTheFirstHalfThenStartsTheVoice) {
    loadUltrasound();
    // 0x55 marks card memory start() does not touch.
    std::fill(gf1_->dram.begin(), gf1_->dram.end(), 0x55);
    dev_->start();
    Reference ref = mainReference();
    const auto first = ref.ultrasoundHalf();
    EXPECT_EQ(cardMemory(0, 8192), first);
    EXPECT_EQ(staging(0), first);
    EXPECT_EQ(cardMemory(8192, 8192), std::vector<uint8_t>(8192, 0x55));  // the second half comes later
    // The ring's first sample also lies just past its end, where the voice
    // interpolates at the loop point.
    EXPECT_EQ(cardMemory(16384, 2), std::vector<uint8_t>(first.begin(), first.begin() + 2));
    EXPECT_EQ(cardMemory(16386, 1), std::vector<uint8_t>(1, 0x55));
    // The voice is running, yet no DMA upload has happened: the first half reached card memory by
    // port pokes.
    EXPECT_EQ(voiceRunning, 1);
    EXPECT_EQ(gf1_->lastWrite(0, kGf1LoopEndHigh), 64);
    EXPECT_EQ(gf1_->lastWrite(0, kGf1DmaControl), -1);  // no upload yet
    EXPECT_EQ(dmaChannel, 0);
    // With this flag at 1, the first refill with the voice at pairs 0 fills half 1.
    EXPECT_EQ(dev_->gusInSecondHalf, 1);
}

TEST_F(StreamTest, UltrasoundHalvesSwitchAt2048AndEachLoopAdds16384) {
    loadUltrasound();
    dev_->start();
    Reference ref = mainReference();
    // Skips the first half start() already placed.
    ref.ultrasoundHalf();
    struct Step {
        int32_t pairs;
        int refilled;  // -1: nothing; else the half (and staging block) refilled
        uint32_t playPosition;
    };
    // Crossing pairs 2048 refills half 0. A smaller pairs value means the voice looped, which adds
    // 4096 pairs or 16384 bytes: pairs 10 after 4095 gives (4096 + 10) * 4.
    for (const Step& s : {Step{0, 1, 0},  // the voice plays the first half: the second is refilled
                          Step{2047, -1, 2047 * 4}, Step{2048, 0, 2048 * 4}, Step{4095, -1, 4095 * 4},
                          Step{10, 1, (4096 + 10) * 4},  // looped
                          Step{2048, 0, (4096 + 2048) * 4}, Step{0, 1, (8192 + 0) * 4}}) {
        SCOPED_TRACE(s.pairs);
        // With the GF1 write log and DMA state cleared, lastWrite and dmaChannel reflect only this
        // refill.
        gf1_->writes.clear();
        dmaForget();
        setVoicePosition(s.pairs);
        PortRecorder rec(machine());
        EXPECT_EQ(dev_->refill(), 1);
        EXPECT_EQ(dev_->playPosition(), s.playPosition);
        if (s.refilled < 0) {
            EXPECT_EQ(gf1_->lastWrite(0, kGf1DmaControl), -1);
            continue;
        }
        EXPECT_EQ(staging(s.refilled), ref.ultrasoundHalf());
        EXPECT_EQ(dev_->songs[0].readOffset, ref.offset());
        // The staging block goes up by DMA to its half of the ring.
        EXPECT_EQ(gf1_->lastWrite(0, kGf1DmaAddress), s.refilled == 0 ? 0 : 512);
        EXPECT_EQ(gf1_->lastWrite(0, kGf1DmaControl), 0x41);
        EXPECT_EQ(dmaChannel, 1);
        // A count of 8191 is 8192 bytes, one whole staging block.
        EXPECT_EQ(dmaLastCount, 8191);
        auto address = rec.writesTo(0x02, 0x02);
        ASSERT_EQ(address.size(), 2u);
        // The channel 1 address register gets exactly two writes, the low and high bytes of the
        // staging block's address.
        EXPECT_EQ(address[0].value | (address[1].value << 8), dev_->dmaBlocks[s.refilled].address & 0xFFFF);
        // Once the voice runs, pokes only for the copy of the ring's first
        // sample past its end, each time the first half is refilled.
        auto pokes = rec.writesTo(0x347, 0x347);
        if (s.refilled == 1) {
            EXPECT_TRUE(pokes.empty());
        } else {
            const std::vector<uint8_t> first = staging(0);
            ASSERT_EQ(pokes.size(), 2u);
            EXPECT_EQ(pokes[0].value, first[0]);
            EXPECT_EQ(pokes[1].value, first[1]);
            EXPECT_EQ(cardMemory(16384, 2), std::vector<uint8_t>(first.begin(), first.begin() + 2));
        }
    }
}

TEST_F(StreamTest, UltrasoundSilenceClearsBothStagingBlocksAndDeliversOne) {
    loadUltrasound();
    dev_->start();
    dev_->songs[0].readOffset = kMainSongBytes + 4065;
    std::memset(pc::linear(dev_->dmaBlocks[0].address), 0x42, 8192);
    std::memset(pc::linear(dev_->dmaBlocks[1].address), 0x42, 8192);
    setVoicePosition(0);
    dev_->refill();
    // Ultrasound silence is signed zero, not the Blaster's 127. Both blocks are cleared, but with
    // the voice at pairs 0 only the second half is uploaded (address 512), and readOffset stays.
    EXPECT_EQ(staging(0), std::vector<uint8_t>(8192, 0));
    EXPECT_EQ(staging(1), std::vector<uint8_t>(8192, 0));
    EXPECT_EQ(gf1_->lastWrite(0, kGf1DmaAddress), 512);
    EXPECT_EQ(gf1_->lastWrite(0, kGf1DmaControl), 0x41);
    EXPECT_EQ(dev_->songs[0].readOffset, kMainSongBytes + 4065);
}

TEST_F(StreamTest, UltrasoundReadsStayInsideTheSongMargin) {
    loadUltrasound();
    dev_->start();
    // The worst case: decoding starts 4064 bytes past the end with a header
    // next, and two stereo calls follow.
    dev_->songs[0].readOffset = kMainSongBytes + 4064;
    dev_->decoder.blockBytesLeft = 0;
    setVoicePosition(0);
    dev_->refill();
    // 4064 + 2072 + 2064 = 8200 bytes past the end, the first call also reading the header;
    // kSongReadMargin must cover at least this.
    EXPECT_EQ(dev_->songs[0].readOffset, kMainSongBytes + 4064 + 2072 + 2064);
    EXPECT_LE(dev_->songs[0].readOffset, kMainSongBytes + kSongReadMargin);
    EXPECT_EQ(staging(1), std::vector<uint8_t>(8192, 0));  // the margin decodes to silence
}

TEST_F(StreamTest, UltrasoundEndSongIsTwoMonoCallsPerHalf) {
    loadUltrasound();
    dev_->start();
    dev_->selectSong(1);
    setVoicePosition(0);
    // The voice at pairs 0 refills half 1 from the start of the mono end song, which Reference
    // decodes with two mono calls.
    dev_->refill();
    Reference ref = endReference();
    EXPECT_EQ(staging(1), ref.ultrasoundHalf());
    EXPECT_EQ(dev_->songs[1].readOffset, ref.offset());
}

}  // namespace
