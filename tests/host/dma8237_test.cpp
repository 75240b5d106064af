// The 8237 pair driven through its ports, with the device side asking for
// transfers as a card does.
#include <gtest/gtest.h>

#include "support/card_rig.h"

namespace {

using cardrig::CardRig;
using cardrig::kDmaPorts;
using cardrig::programDma;
using cardrig::readDmaCount;

class Dma8237Test : public CardRig {
protected:
    void fillPattern(uint32_t address, uint32_t size) {
        for (uint32_t i = 0; i < size; ++i) memory()[address + i] = static_cast<uint8_t>(i * 7 + 3);
    }
    uint8_t pattern(uint32_t i) const { return static_cast<uint8_t>(i * 7 + 3); }
};

// Every channel, programmed through its own ports, reaches the right memory
// and counts in its own unit.
TEST_F(Dma8237Test, EveryChannelReadsItsProgrammedBlock) {
    for (int ch = 0; ch < 8; ++ch) {
        SCOPED_TRACE(ch);
        uint32_t address = 0x30000 + 0x1000 * static_cast<uint32_t>(ch);
        fillPattern(address, 64);
        programDma(ch, address, 64, 0x48);
        bool word = ch >= 4;
        EXPECT_EQ(dma_->physicalAddress(ch), address);
        EXPECT_EQ(readDmaCount(ch), word ? 31 : 63);
        ASSERT_TRUE(dma_->ready(ch));
        int first = dma_->transferToDevice(ch);
        int second = dma_->transferToDevice(ch);
        if (word) {
            EXPECT_EQ(first, pattern(0) | (pattern(1) << 8));
            EXPECT_EQ(second, pattern(2) | (pattern(3) << 8));
        } else {
            EXPECT_EQ(first, pattern(0));
            EXPECT_EQ(second, pattern(1));
        }
        EXPECT_EQ(readDmaCount(ch), word ? 29 : 61);
    }
}

TEST_F(Dma8237Test, CountIsReadableDuringATransferAndAddressFollows) {
    fillPattern(0x21000, 100);
    programDma(1, 0x21000, 100, 0x48);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(dma_->transferToDevice(1), pattern(static_cast<uint32_t>(i)));
    EXPECT_EQ(readDmaCount(1), 99 - 40);
    // The address register reads back through the same flip-flop.
    pc::outp(0x0C, 0);
    uint16_t lo = pc::inp(0x02), hi = pc::inp(0x02);
    EXPECT_EQ(lo | (hi << 8), 0x1000 + 40);
    EXPECT_EQ(pc::inp(0x83), 0x02);
}

TEST_F(Dma8237Test, TerminalCountMasksASingleChannel) {
    fillPattern(0x40000, 8);
    programDma(3, 0x40000, 8, 0x48);
    bool tc = false;
    for (int i = 0; i < 7; ++i) {
        dma_->transferToDevice(3, &tc);
        ASSERT_FALSE(tc) << i;
    }
    EXPECT_EQ(readDmaCount(3), 0);
    EXPECT_EQ(dma_->transferToDevice(3, &tc), pattern(7));
    EXPECT_TRUE(tc);
    EXPECT_EQ(readDmaCount(3), 0xFFFF);
    EXPECT_FALSE(dma_->ready(3));
    EXPECT_EQ(dma_->transferToDevice(3), -1);
    // Status shows terminal count on channel 3 once, then the bit is cleared.
    EXPECT_EQ(pc::inp(0x08) & 0x0F, 0x08);
    EXPECT_EQ(pc::inp(0x08) & 0x0F, 0x00);
}

TEST_F(Dma8237Test, AutoInitReloadsAddressAndCount) {
    fillPattern(0x22000, 16);
    programDma(1, 0x22000, 16, 0x58);
    bool tc = false;
    for (uint32_t i = 0; i < 16 * 3 + 5; ++i) {
        ASSERT_EQ(dma_->transferToDevice(1, &tc), pattern(i % 16)) << i;
        ASSERT_EQ(tc, i % 16 == 15) << i;
    }
    EXPECT_TRUE(dma_->ready(1));
    EXPECT_EQ(readDmaCount(1), 15 - 5);
}

TEST_F(Dma8237Test, WordControllerCountsWordsAtTheWordAddress) {
    // Channel 5 with 8192 bytes: count 4095 words, the word address, and
    // each transfer moves two bytes.
    fillPattern(0x5E000, 8192);
    programDma(5, 0x5E000, 8192, 0x48);
    pc::outp(0xD8, 0);
    uint16_t lo = pc::inp(0xC4), hi = pc::inp(0xC4);
    EXPECT_EQ(lo | (hi << 8), 0x5E000 >> 1 & 0xFFFF);
    EXPECT_EQ(readDmaCount(5), 4095);
    bool tc = false;
    int words = 0;
    while (!tc) {
        int w = dma_->transferToDevice(5, &tc);
        ASSERT_EQ(w, pattern(2 * words) | (pattern(2 * words + 1) << 8)) << words;
        ++words;
    }
    EXPECT_EQ(words, 4096);
    EXPECT_FALSE(dma_->ready(5));
    EXPECT_EQ(pc::inp(0xD0) & 0x0F, 0x02);
}

TEST_F(Dma8237Test, WriteTransfersStoreAndDecrementRunsDown) {
    programDma(2, 0x23010, 4, 0x44 | 0x20);  // write to memory, address decrement
    for (uint8_t v : {0x11, 0x22, 0x33, 0x44}) ASSERT_TRUE(dma_->transferFromDevice(2, v));
    EXPECT_EQ(memory()[0x23010], 0x11);
    EXPECT_EQ(memory()[0x2300F], 0x22);
    EXPECT_EQ(memory()[0x2300D], 0x44);
    EXPECT_FALSE(dma_->transferFromDevice(2, 0x55));
    EXPECT_EQ(memory()[0x2300C], 0x00);
}

TEST_F(Dma8237Test, MaskRegistersAndMasterClear) {
    programDma(0, 0x10000, 4, 0x48);
    programDma(2, 0x10000, 4, 0x48);
    EXPECT_EQ(pc::inp(0x0F) & 0x0F, 0x0A);  // channels 1 and 3 still masked
    pc::outp(0x0F, 0x05);                   // mask 0 and 2, unmask 1 and 3
    EXPECT_FALSE(dma_->ready(0));
    EXPECT_TRUE(dma_->ready(1));
    pc::outp(0x0E, 0);                      // clear all masks
    for (int ch = 0; ch < 4; ++ch) EXPECT_TRUE(dma_->ready(ch)) << ch;
    EXPECT_FALSE(dma_->ready(5));           // the other controller is separate
    pc::outp(0x0D, 0);                      // master clear masks everything
    for (int ch = 0; ch < 4; ++ch) EXPECT_FALSE(dma_->ready(ch)) << ch;
}

TEST_F(Dma8237Test, FlipFlopAlternatesUntilCleared) {
    programDma(1, 0x12345, 0x1235, 0x48);
    pc::outp(0x0C, 0);
    EXPECT_EQ(pc::inp(0x03), 0x34);
    // Left on the high byte, the next access reads the high byte.
    EXPECT_EQ(pc::inp(0x02), 0x23);
    pc::outp(0x0C, 0);
    EXPECT_EQ(pc::inp(0x02), 0x45);
}

}  // namespace
