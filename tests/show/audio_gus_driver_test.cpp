/*
 * Checks the GF1 (Gravis Ultrasound) driver functions against a fake card that records register
 * writes and against a recorder of every port access. The tests compare the recorded sequences
 * with the expected ones: registers selected in order, board-port writes, 16-bit versus 8-bit data
 * writes, and DRAM-port reads used as pauses. They also check that interrupts stay off while the
 * card is touched. Each test attaches a fresh card at 0x240 and resets the driver's globals before
 * and after it runs, so values such as gusBase start at -1 unless a test sets them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "support/audio_fakes.h"

namespace {

using audiotest::Access;
using audiotest::FakeGf1;
using audiotest::PortRecorder;

// Every port below is derived from this one base, so moving the card only needs this constant
// changed.
constexpr uint16_t kBase = 0x240;
constexpr uint16_t kSelect = kBase + kGusRegisterSelect;
constexpr uint16_t kDram = kBase + kGusDramData;

// Fixture that makes its machine the current one, so the driver's port I/O reaches it, and clears
// the shared audio globals on both sides of each test.
class GusDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_.makeCurrent();
        audiotest::resetAudioState();
    }
    void TearDown() override { audiotest::resetAudioState(); }

    // The card must be attached and mapped before a PortRecorder is made, or its port range
    // answers as empty.
    FakeGf1& addCard() {
        auto& card = machine_.attach(std::make_unique<FakeGf1>(kBase));
        card.mapAll(machine_);
        return card;
    }

    // The registers selected at base + 0x103, in order.
    static std::vector<uint8_t> selected(const std::vector<Access>& log) {
        // Keeps only writes to the register-select port, which gives the order in which GF1
        // registers were addressed.
        std::vector<uint8_t> out;
        for (const Access& a : log)
            if (a.write && a.port == kSelect) out.push_back(static_cast<uint8_t>(a.value));
        return out;
    }

    // Reads of the DRAM port between consecutive writes to `reg` (the pauses).
    static std::vector<int> pausesAround(const std::vector<Access>& log, uint8_t reg) {
        // Counts DRAM-port reads between two selections of the same register with no other
        // register chosen in between. For example, select reg, 3 reads, select reg, 2 reads,
        // select reg gives {3, 2}. Selecting any other register ends the run, and its reads are
        // dropped.
        std::vector<int> out;
        bool inside = false;
        int reads = 0;
        uint8_t current = 0xFF;
        for (const Access& a : log) {
            if (a.write && a.port == kSelect) {
                current = static_cast<uint8_t>(a.value);
                // A repeated selection closes the previous run; the first selection only opens
                // one.
                if (current == reg) {
                    if (inside) out.push_back(reads);
                    inside = true;
                    reads = 0;
                } else {
                    inside = false;
                }
            } else if (!a.write && a.port == kDram && inside) {
                ++reads;
            }
        }
        return out;
    }

    host::Machine machine_;
};

// With no card mapped, the probe must give up after the reset and the poke/peek test. It must not
// write the mixer, latch, control or voice-select ports, and it must leave the globals unset.
TEST_F(GusDriverTest, ProbeAtAnEmptyPortTouchesOnlyTheResetAndTheTestByte) {
    PortRecorder rec(machine_);
    EXPECT_EQ(gusProbe(kBase, 5, 1), 0);
    EXPECT_EQ(gusBase, -1);
    EXPECT_EQ(gusDma, -1);
    EXPECT_EQ(gusIrq, -1);
    // Reset: 0x4C, 0x41, 0x45, 0x49 written, the same three and 0x8F read,
    // 0x4C again; then the DRAM address twice (poke, peek).
    const std::vector<uint8_t> expected = {0x4C, 0x4C, 0x41, 0x45, 0x49, 0x41, 0x45,
                                           0x49, 0x8F, 0x4C, 0x43, 0x44, 0x43, 0x44};
    // The 0x43/0x44 pairs set the DRAM address for the test byte, once for the poke and once for
    // the peek.
    EXPECT_EQ(selected(rec.log), expected);
    EXPECT_FALSE(rec.touched(kBase, kBase + 0xF));                        // mix, latch, control
    EXPECT_FALSE(rec.touched(kBase + kGusVoiceSelect, kBase + kGusVoiceSelect));
    auto dramWrites = rec.writesTo(kDram, kDram);
    ASSERT_EQ(dramWrites.size(), 1u);
    EXPECT_EQ(dramWrites[0].value, 0xAA);
    // Each access must happen with interrupts masked, and the probe must unmask them again before
    // it returns.
    for (const Access& a : rec.log) EXPECT_FALSE(a.interruptsEnabled);
    EXPECT_TRUE(pc::interruptsEnabled());
}

// A present card is fully initialised. Every voice is stopped, the first 128 KiB of DRAM is
// cleared, the board ports get a fixed sequence, and the active-voice count is set.
TEST_F(GusDriverTest, ProbeStopsEveryVoiceClearsMemoryAndSetsFourteenVoices) {
    FakeGf1& card = addCard();
    // Filling DRAM with 0x55 first makes both the zeroing and its end point visible.
    std::fill(card.dram.begin(), card.dram.end(), 0x55);
    PortRecorder rec(machine_);
    EXPECT_EQ(gusProbe(kBase, 11, 3), 1);
    EXPECT_EQ(gusBase, kBase);
    EXPECT_EQ(gusIrq, 11);
    EXPECT_EQ(gusDma, 3);
    EXPECT_EQ(voiceRunning, 0);

    // Each of the 32 voices must end with volume 0 and voice control 2, which the stop tests also
    // treat as stopped.
    for (int v = 0; v < 32; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(card.lastWrite(v, kGf1Volume), 0);
        EXPECT_EQ(card.lastWrite(v, kGf1VoiceControl), 2);
    }
    // Exactly 131072 bytes are cleared; the byte right after them must keep its fill.
    EXPECT_TRUE(std::all_of(card.dram.begin(), card.dram.begin() + 131072, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(card.dram[131072], 0x55);

    // The only writes to the board's own ports, in order.
    const std::vector<std::pair<int, uint8_t>> board = {{0x00F, 5}, {0x000, 0x0B}, {0x00B, 0}, {0x00F, 0}, {0x000, 0x0B}};
    // Board port offsets from the base paired with the byte written, in order; any extra or
    // reordered write fails here.
    EXPECT_EQ(card.boardWrites, board);

    EXPECT_EQ(card.lastWrite(0, kGf1ActiveVoices), 0xCD);
    EXPECT_EQ(card.lastWrite(0, kGf1Pan), 7);
    // Voice 0's frequency: one byte written at the low data port.
    auto freq = std::find_if(card.writes.rbegin(), card.writes.rend(),
                             [](const FakeGf1::RegWrite& w) { return w.reg == kGf1Frequency; });
    // The last frequency write must be voice 0's, done as a single byte on the low data port with
    // value 0.
    ASSERT_NE(freq, card.writes.rend());
    EXPECT_EQ(freq->voice, 0);
    EXPECT_EQ(freq->width, 8);
    EXPECT_TRUE(freq->lowPort);
    EXPECT_EQ(freq->value, 0);
    // The synthesizer was last left running with its DAC on.
    EXPECT_EQ(card.lastWrite(0, kGf1Reset), 3);

    // Only card ports (at or above the base) must see interrupts masked; DMA-controller ports are
    // not checked here.
    for (const Access& a : rec.log) {
        if (a.port >= kBase) {
            EXPECT_FALSE(a.interruptsEnabled);
        }
    }
    // Pauses: 70 reads around each reset write pair, 7 between the doubled
    // voice control writes.
    EXPECT_EQ(pausesAround(rec.log, kGf1Reset), (std::vector<int>{70, 70}));
    auto voicePauses = pausesAround(rec.log, kGf1VoiceControl);
    // One pause per voice control pair: 32 for the stop loop plus one more when voice 0 is set
    // again.
    EXPECT_EQ(voicePauses.size(), 33u);  // 32 voices, then voice 0 again
    for (int p : voicePauses) EXPECT_EQ(p, 7);
}

// gusStartVoice(0, 0, 8192) sets voice 0 to loop from address 0 to 8192. The loop end high value
// 64 is 8192 >> 7.
TEST_F(GusDriverTest, StartVoiceLoopsOverTheRing) {
    FakeGf1& card = addCard();
    gusBase = kBase;
    PortRecorder rec(machine_);
    gusStartVoice(0, 0, 8192);
    struct Expected {
        uint8_t reg;
        int value;
    };
    // Each register's last value for voice 0; lastWrite gives only the final write, so earlier
    // writes to the same register are not constrained.
    for (const Expected& e : {Expected{kGf1CurrentHigh, 0}, Expected{kGf1CurrentLow, 0},
                              Expected{kGf1LoopStartHigh, 0}, Expected{kGf1LoopStartLow, 0},
                              Expected{kGf1LoopEndHigh, 64}, Expected{kGf1LoopEndLow, 0},
                              Expected{kGf1RampControl, 2}, Expected{kGf1Volume, 0xFFF0},
                              Expected{kGf1Frequency, 0x0200}, Expected{kGf1VoiceControl, 0x0C},
                              Expected{kGf1Pan, 7}}) {
        SCOPED_TRACE(static_cast<int>(e.reg));
        EXPECT_EQ(card.lastWrite(0, e.reg), e.value);
    }
    for (const auto& w : card.writes) EXPECT_EQ(w.voice, 0);
    // Address registers and volume and frequency are 16-bit writes.
    for (const auto& w : card.writes) {
        // Voice control is skipped in the width check because it is written twice with pauses
        // between.
        const bool wide = w.reg == kGf1CurrentHigh || w.reg == kGf1CurrentLow || w.reg <= kGf1LoopEndLow ||
                          w.reg == kGf1Volume;
        if (w.reg != kGf1VoiceControl) {
            EXPECT_EQ(w.width, wide ? 16 : 8) << int(w.reg);
        }
    }
    // Exactly one seven-read pause around the doubled voice control write, and one around the ramp
    // control write.
    EXPECT_EQ(pausesAround(rec.log, kGf1VoiceControl), std::vector<int>{7});
    EXPECT_EQ(pausesAround(rec.log, kGf1RampControl), std::vector<int>{7});
    EXPECT_EQ(voiceRunning, 1);
}

// Address encoding traced from the cases. The high part is address >> 7, for example 0x12345 >> 7
// = 0x246. The low part is the bottom seven bits shifted up by 9: (0x12345 & 0x7F) << 9 = 0x45 <<
// 9 = 0x8A00. So 4095 gives high 31 and low 0xFE00.
TEST_F(GusDriverTest, AddressEncodingSplitsTwentyBitsOverTwoRegisters) {
    struct Case {
        uint32_t address;
        uint16_t high, low;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{8192, 64, 0}, Case{4095, 31, 0xFE00}, Case{4096, 32, 0},
                          Case{0xFFFFF, 0x1FFF, 0xFE00}, Case{0x12345, 0x246, 0x8A00}}) {
        EXPECT_EQ(gusAddressHigh(c.address), c.high) << c.address;
        EXPECT_EQ(gusAddressLow(c.address), c.low) << c.address;
    }
}

// Position is the 20-bit address rebuilt from the two parts, then halved. For example, high 31 and
// low 0xFE00 give 31*128 + 127 = 4095, which becomes 2047. Reading must also leave voice 0
// selected.
TEST_F(GusDriverTest, VoicePositionIsTheCurrentAddressInPairsOfSamples) {
    FakeGf1& card = addCard();
    gusBase = kBase;
    struct Case {
        uint16_t high, low;
        int32_t position;
    };
    // The last case checks masking: 0xE000 above the 13 address bits and the low nine fraction
    // bits 0x01FF are dropped, leaving 32*128 = 4096, which becomes 2048.
    for (const Case& c : {Case{31, 0xFE00, 2047}, Case{32, 0, 2048}, Case{0, 0, 0}, Case{0, 0x0200, 0},
                          Case{0, 0x0400, 1}, Case{63, 0xFFFF, 4095},
                          // fraction bits and bits above the address are ignored
                          Case{0xE000 | 32, 0x01FF, 2048}}) {
        card.currentHigh = c.high;
        card.currentLow = c.low;
        // Voice 5 is preselected so the test proves gusVoicePosition selects voice 0 itself.
        card.voice = 5;
        EXPECT_EQ(gusVoicePosition(), c.position) << c.high << " " << c.low;
        EXPECT_EQ(card.voice, 0);  // read from voice 0
    }
}

// The high part is read again after the low part. When the two high reads differ, the low part is
// read once more and paired with the second high value. So {31, 32} with low 0 gives 4096/2 = 2048
// after two low reads, and {63, 0} with low 0x0200 gives address 1, which becomes 0.
TEST_F(GusDriverTest, VoicePositionReadAcrossACarryIsTakenAgain) {
    FakeGf1& card = addCard();
    gusBase = kBase;
    struct Case {
        std::vector<uint16_t> highs;  // what the high part reads, in turn
        uint16_t low;
        int32_t position;
        int lowReads;
    };
    // Sample 4095 -> 4096 between the reads: high 31 then 32, low 0.
    for (const Case& c : {Case{{31, 32}, 0, 2048, 2}, Case{{32, 32}, 0, 2048, 1},
                          Case{{31, 31}, 0xFE00, 2047, 1},
                          // the voice looped: 63 (sample 8191) then 0
                          Case{{63, 0}, 0x0200, 0, 2}}) {
        // highReads feeds successive values to reads of the high register; currentHigh is what it
        // reads once that list is used up.
        card.highReads.assign(c.highs.begin(), c.highs.end());
        card.currentHigh = c.highs.back();
        card.currentLow = c.low;
        PortRecorder rec(machine_);
        EXPECT_EQ(gusVoicePosition(), c.position) << c.highs[0];
        int lowReads = 0;
        uint8_t reg = 0;
        for (const Access& a : rec.log) {
            if (a.write && a.port == kSelect) reg = static_cast<uint8_t>(a.value);
            if (!a.write && a.port == kBase + kGusDataLow && reg == kGf1ReadCurrentLow) ++lowReads;
        }
        // One low read when both high reads agree, two when they differ.
        EXPECT_EQ(lowReads, c.lowReads);
        for (const Access& a : rec.log) EXPECT_FALSE(a.interruptsEnabled);
    }
}

// Both calls must reach the 20-bit DRAM address given, here above 64 KiB, through the DRAM
// registers and data port.
TEST_F(GusDriverTest, PokeAndPeekReachCardMemoryThroughTheDramRegisters) {
    FakeGf1& card = addCard();
    gusBase = kBase;
    gusPoke(0x0ABCDE, 0x5A);
    EXPECT_EQ(card.dram[0x0ABCDE], 0x5A);
    card.dram[0x012345] = 0xC3;
    EXPECT_EQ(gusPeek(0x012345), 0xC3);
}

// gusUploadDma programs the 8237 DMA controller before it touches the card. The card then takes
// the DRAM target 512 and control byte 0x41.
TEST_F(GusDriverTest, UploadProgramsTheChannelThenStartsTheCard) {
    FakeGf1& card = addCard();
    gusBase = kBase;
    gusDma = 1;
    PortRecorder rec(machine_);
    // Count 8192 appears as 8191 below because the controller is given the length minus one.
    gusUploadDma(0x21000, 8192, 512, 0x41);
    // The 8237 first (channel 1, single mode, 8191), then 0x41 read, 0x42, 0x41.
    auto dma = rec.writesTo(0x00, 0x8F);
    // Ten controller writes; the second is the mode byte for channel 1.
    ASSERT_EQ(dma.size(), 10u);
    EXPECT_EQ(dma[1].port, 0x0B);
    EXPECT_EQ(dma[1].value, 0x49);
    EXPECT_EQ(dmaLastCount, 8191);
    EXPECT_EQ(selected(rec.log), (std::vector<uint8_t>{0x41, 0x42, 0x41}));
    // lastDma is the last access below port 0x100 and firstCard the first at or above it; the
    // check below needs all controller programming to finish before the card is touched.
    size_t lastDma = 0, firstCard = rec.log.size();
    for (size_t i = 0; i < rec.log.size(); ++i) {
        if (rec.log[i].port < 0x100) lastDma = i;
        else firstCard = std::min(firstCard, i);
    }
    EXPECT_LT(lastDma, firstCard);
    EXPECT_EQ(card.lastWrite(0, kGf1DmaAddress), 512);
    EXPECT_EQ(card.lastWrite(0, kGf1DmaControl), 0x41);
    for (const Access& a : rec.log) EXPECT_FALSE(a.interruptsEnabled);
}

// Stopping writes voice control 2 to voices 0 and 1 and clears voiceRunning. Shutdown repeats
// that, masks the DMA channel and leaves the card reset register at 3.
TEST_F(GusDriverTest, StopAndShutdownStopVoicesZeroAndOne) {
    FakeGf1& card = addCard();
    gusBase = kBase;
    gusDma = 1;
    gusStartVoice(0, 0, 8192);
    // Clearing the log drops the start's own writes, so only stop writes are collected.
    card.writes.clear();
    gusStopVoices();
    EXPECT_EQ(voiceRunning, 0);
    std::set<int> stopped;
    for (const auto& w : card.writes)
        if (w.reg == kGf1VoiceControl && w.value == 2) stopped.insert(w.voice);
    EXPECT_EQ(stopped, (std::set<int>{0, 1}));

    // Shutdown after stop: the voices again, the DMA channel masked, a reset.
    dmaStart(1, 0x21000, 8192, kDmaModeSingleRead);
    card.writes.clear();
    PortRecorder rec(machine_);
    gusShutdown();
    stopped.clear();
    for (const auto& w : card.writes)
        if (w.reg == kGf1VoiceControl && w.value == 2) stopped.insert(w.voice);
    EXPECT_EQ(stopped, (std::set<int>{0, 1}));
    auto mask = rec.writesTo(0x0A, 0x0A);
    ASSERT_EQ(mask.size(), 1u);
    EXPECT_EQ(mask[0].value, 0x05);
    EXPECT_EQ(card.lastWrite(0, kGf1Reset), 3);
    EXPECT_EQ(voiceRunning, 0);
}

}  // namespace
