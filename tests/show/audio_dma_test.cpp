#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "support/audio_fakes.h"

namespace {

using audiotest::Access;
using audiotest::FakeDmaCount;
using audiotest::PortRecorder;

class DmaServiceTest : public ::testing::Test {
protected:
    explicit DmaServiceTest(host::MachineConfig config = {}) : machine_(config) {}
    void SetUp() override {
        machine_.makeCurrent();
        audiotest::resetAudioState();
    }
    void TearDown() override { audiotest::resetAudioState(); }

    // A DOS allocation of `paragraphs`, straight from the host.
    uint16_t allocSegment(uint16_t paragraphs) {
        pc::DpmiRegs r;
        r.ax = 0x0100;
        r.bx = paragraphs;
        pc::dpmi(r);
        EXPECT_FALSE(r.carry);
        return r.ax;
    }

    host::Machine machine_;
};

// ---------------------------------------------------------------- memory ----

host::MachineConfig firstFreeAt(uint16_t segment) {
    host::MachineConfig c;
    c.dosFirstFreeSegment = segment;
    return c;
}

class DmaBlockAtPageEnd : public DmaServiceTest {
protected:
    // 0x0E00:0000 + 8192 bytes ends exactly at the 64 KB boundary.
    DmaBlockAtPageEnd() : DmaServiceTest(firstFreeAt(0x0E00)) {}
};

TEST_F(DmaBlockAtPageEnd, BlockEndingAtThePageEndIsRejectedAndReleasedAfterTheRetry) {
    DosBlock block;
    testing::internal::CaptureStdout();
    allocDmaBuffer(block, 8192);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The first block (0x0E00) reached the byte after it in the next page;
    // the second one follows it.
    EXPECT_EQ(block.segment, 0x1000);
    EXPECT_EQ(block.address, 0x10000u);
    EXPECT_NE(block.selector, 0);
    EXPECT_EQ(block.address >> 16, (block.address + 8192) >> 16);
    // The rejected block went back to the host: its memory is free again.
    EXPECT_EQ(allocSegment(0x200), 0x0E00);
}

TEST_F(DmaServiceTest, BlockInsideOnePageIsTakenAtOnce) {
    DosBlock block;
    allocDmaBuffer(block, 16384);
    EXPECT_EQ(block.segment, machine_.config().dosFirstFreeSegment);
    EXPECT_EQ(block.address, static_cast<uint32_t>(block.segment) * 16);
    // Nothing else was taken: the next block follows directly.
    EXPECT_EQ(allocSegment(1), block.segment + 1024);
}

TEST_F(DmaServiceTest, ReleaseReturnsTheBlockAndReportsARefusal) {
    DosBlock block;
    allocDmaBuffer(block, 8192);
    const uint16_t segment = block.segment;
    testing::internal::CaptureStdout();
    freeDmaBuffer(block);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(allocSegment(0x200), segment);

    testing::internal::CaptureStdout();
    freeDmaBuffer(block);  // already released: the host refuses the selector
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to release DMA buffer\n");
}

host::MachineConfig tinyDosMemory() {
    host::MachineConfig c;
    c.dosFirstFreeSegment = 0x2000;
    c.dosLastSegment = 0x2100;  // 4 KB free
    return c;
}

class DmaNoDosMemoryDeathTest : public DmaServiceTest {
protected:
    DmaNoDosMemoryDeathTest() : DmaServiceTest(tinyDosMemory()) {}
};

TEST_F(DmaNoDosMemoryDeathTest, NoBlockAfterFourTriesEndsTheProgram) {
    DosBlock block;
    EXPECT_EXIT(
        {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            allocDmaBuffer(block, 8192);
        },
        testing::ExitedWithCode(255), "(^|\n)Error allocating memory\n$");
}

// The host refuses the first `refusals` requests for DOS memory.
void refuseDosMemory(host::Machine& m, int refusals) {
    auto left = std::make_shared<int>(refusals);
    m.setDpmiFilter([left](pc::DpmiRegs& r) {
        if (r.ax != 0x0100 || *left == 0) return false;
        --*left;
        r.carry = true;
        r.ax = 0x0008;
        return true;
    });
}

TEST_F(DmaServiceTest, RefusedRequestsUseUpTries) {
    refuseDosMemory(machine_, 3);
    DosBlock block;
    allocDmaBuffer(block, 8192);
    EXPECT_EQ(block.segment, machine_.config().dosFirstFreeSegment);
    EXPECT_NE(block.selector, 0);
}

using DmaServiceDeathTest = DmaServiceTest;

TEST_F(DmaServiceDeathTest, FourRefusalsEndTheProgram) {
    DosBlock block;
    EXPECT_EXIT(
        {
            refuseDosMemory(machine_, 4);
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            allocDmaBuffer(block, 8192);
        },
        testing::ExitedWithCode(255), "(^|\n)Error allocating memory\n$");
}

TEST_F(DmaBlockAtPageEnd, ARefusalAfterACrossingBlockStillReleasesIt) {
    // Try 1 crosses the page, tries 2 and 3 are refused, try 4 fits: the
    // crossing block is released once, after the accepted one came.
    std::vector<std::pair<uint16_t, uint16_t>> calls;  // function, selector
    int requests = 0;
    machine_.setDpmiFilter([&](pc::DpmiRegs& r) {
        if (r.ax == 0x0101) calls.push_back({r.ax, r.dx});
        if (r.ax != 0x0100) return false;
        calls.push_back({r.ax, 0});
        ++requests;
        if (requests == 2 || requests == 3) {
            r.carry = true;
            return true;
        }
        return false;
    });
    DosBlock block;
    allocDmaBuffer(block, 8192);
    machine_.setDpmiFilter(nullptr);
    EXPECT_EQ(block.segment, 0x1000);
    ASSERT_EQ(calls.size(), 5u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(calls[k].first, 0x0100);
    EXPECT_EQ(calls[4].first, 0x0101);
    EXPECT_NE(calls[4].second, block.selector);
    EXPECT_EQ(allocSegment(0x200), 0x0E00);
}

// ------------------------------------------------------------ controller ----

struct StartCase {
    int channel;
    uint32_t address;
    int32_t length;
    uint8_t mode;
    // ports and the bytes written, in order
    std::vector<std::pair<uint16_t, uint8_t>> writes;
};

class DmaStartTest : public DmaServiceTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(DmaStartTest, WritesTheChannelRegistersInOrderWithInterruptsOff) {
    const StartCase& c = GetParam();
    PortRecorder rec(machine_);
    dmaStart(c.channel, c.address, c.length, c.mode);
    ASSERT_EQ(rec.log.size(), c.writes.size());
    for (size_t i = 0; i < c.writes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(rec.log[i].write);
        EXPECT_EQ(rec.log[i].port, c.writes[i].first);
        EXPECT_EQ(rec.log[i].value, c.writes[i].second);
        EXPECT_FALSE(rec.log[i].interruptsEnabled);
    }
    EXPECT_TRUE(pc::interruptsEnabled());
    EXPECT_EQ(dmaChannel, c.channel & 7);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, DmaStartTest,
    ::testing::Values(
        // 8-bit controller: byte count 8191, byte address, page 0x83.
        StartCase{1, 0x12340, 8192, kDmaModeAutoInitRead,
                  {{0x0A, 0x05}, {0x0B, 0x59}, {0x0C, 0}, {0x02, 0x40}, {0x02, 0x23}, {0x83, 0x01},
                   {0x0C, 0}, {0x03, 0xFF}, {0x03, 0x1F}, {0x0A, 0x01}}},
        // The Sound Blaster lead-in: one byte, count 0.
        StartCase{1, 0x12340, 1, kDmaModeSingleRead,
                  {{0x0A, 0x05}, {0x0B, 0x49}, {0x0C, 0}, {0x02, 0x40}, {0x02, 0x23}, {0x83, 0x01},
                   {0x0C, 0}, {0x03, 0x00}, {0x03, 0x00}, {0x0A, 0x01}}},
        // 16-bit controller: 4096 words (count 4095), word address 0x91A0,
        // page from the byte address.
        StartCase{5, 0x12340, 8192, kDmaModeSingleRead,
                  {{0xD4, 0x05}, {0xD6, 0x49}, {0xD8, 0}, {0xC4, 0xA0}, {0xC4, 0x91}, {0x8B, 0x01},
                   {0xD8, 0}, {0xC6, 0xFF}, {0xC6, 0x0F}, {0xD4, 0x01}}},
        // An odd length rounds up to whole words.
        StartCase{7, 0x2F002, 3, kDmaModeSingleRead,
                  {{0xD4, 0x07}, {0xD6, 0x4B}, {0xD8, 0}, {0xCC, 0x01}, {0xCC, 0x78}, {0x8A, 0x02},
                   {0xD8, 0}, {0xCE, 0x01}, {0xCE, 0x00}, {0xD4, 0x03}}},
        // Channel 3 of the first controller, page register 0x82.
        StartCase{3, 0x9FFF0, 16, kDmaModeSingleRead,
                  {{0x0A, 0x07}, {0x0B, 0x4B}, {0x0C, 0}, {0x06, 0xF0}, {0x06, 0xFF}, {0x82, 0x09},
                   {0x0C, 0}, {0x07, 0x0F}, {0x07, 0x00}, {0x0A, 0x03}}}));

TEST_F(DmaServiceTest, StopMasksTheLastChannelAndKeepsIt) {
    dmaStart(5, 0x20000, 8192, kDmaModeSingleRead);
    PortRecorder rec(machine_);
    dmaStop();
    ASSERT_EQ(rec.log.size(), 2u);
    EXPECT_EQ(rec.log[0].port, 0xD8);
    EXPECT_EQ(rec.log[1].port, 0xD4);
    EXPECT_EQ(rec.log[1].value, 0x05);
    EXPECT_FALSE(rec.log[1].interruptsEnabled);
    EXPECT_EQ(dmaChannel, 5);
}

TEST_F(DmaServiceTest, ChannelZeroCountsAsNoChannel) {
    PortRecorder rec(machine_);
    dmaStop();
    EXPECT_EQ(dmaPosition(), 0);
    EXPECT_TRUE(rec.log.empty());

    // Channel 0 can be programmed, but stop and position then do nothing.
    dmaStart(0, 0x20000, 8192, kDmaModeSingleRead);
    rec.log.clear();
    dmaStop();
    EXPECT_EQ(dmaPosition(), 0);
    EXPECT_TRUE(rec.log.empty());
}

struct PositionCase {
    int channel;
    int32_t length;
    std::vector<uint16_t> counts;  // successive readings of the count register
    int32_t expected;
    int readings;                  // count readings the driver needs
};

class DmaPositionTest : public DmaServiceTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(DmaPositionTest, CountsBackFromTheProgrammedCount) {
    const PositionCase& c = GetParam();
    auto& dma = machine_.attach(std::make_unique<FakeDmaCount>());
    dma.attach(machine_);
    dmaStart(c.channel, 0x20000, c.length, kDmaModeAutoInitRead);
    dma.counts.assign(c.counts.begin(), c.counts.end());
    PortRecorder rec(machine_);
    EXPECT_EQ(dmaPosition(), c.expected);
    EXPECT_EQ(dma.reads, c.readings);
    // Every pair of readings starts with the flip-flop cleared, interrupts off.
    const uint16_t flipFlop = c.channel >= 4 ? 0xD8 : 0x0C;
    auto clears = rec.writesTo(flipFlop, flipFlop);
    EXPECT_EQ(static_cast<int>(clears.size()), c.readings / 2);
    for (const Access& a : rec.log) EXPECT_FALSE(a.interruptsEnabled);
    EXPECT_TRUE(pc::interruptsEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Counts, DmaPositionTest,
    ::testing::Values(
        PositionCase{1, 8192, {8191}, 0, 2},          // nothing moved yet
        PositionCase{1, 8192, {8191 - 4096}, 4096, 2},
        PositionCase{1, 8192, {1}, 8190, 2},          // the last byte but one
        PositionCase{1, 8192, {0}, 0, 2},             // the last byte pending
        PositionCase{1, 8192, {0xFFFF}, 0, 2},        // terminal count
        // Readings more than 64 apart are taken again; 64 apart is close enough.
        PositionCase{1, 8192, {5000, 4000, 3990, 3980}, 8191 - 3980, 4},
        PositionCase{1, 8192, {5000, 4936}, 8191 - 4936, 2},
        // The 16-bit controller counts words; the position is in bytes.
        PositionCase{5, 8192, {4095 - 100}, 200, 2},
        PositionCase{5, 8192, {0}, 0, 2},
        PositionCase{5, 8192, {0xFFFF}, 0, 2}));

}  // namespace
