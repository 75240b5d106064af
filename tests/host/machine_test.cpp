#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "assets/memory.h"
#include "host/machine/audio_queue.h"
#include "host/machine/machine.h"
#include "pc/pc.h"

namespace {

TEST(MachineTest, UnmappedPortsReadAllOnes) {
    host::Machine m;
    m.makeCurrent();
    EXPECT_EQ(pc::inp(0x240), 0xFF);
    EXPECT_EQ(pc::inpw(0x340), 0xFFFF);
}

// The mixer's clock counts output samples from emulated ns.  Around 58 hours
// t * 44100 leaves 64 bits; the count must stay exact well past that.
TEST(MachineTest, AudioSampleCountStaysExactPastSixtyHours) {
    const host::Time hour = 3600 * host::kNsPerSecond;
    auto reference = [](host::Time t) {
        const __int128 p = static_cast<__int128>(t) * 44100;
        return static_cast<int64_t>((p + 999'999'999) / 1'000'000'000);
    };
    for (host::Time t : {host::Time{1}, host::Time{22'675}, host::Time{22'676}, host::kNsPerSecond,
                         58 * hour + 7, 60 * hour - 1, 60 * hour, 60 * hour + 1, 60 * hour + 22'676,
                         24 * 365 * hour + 123'456'789}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(host::audioSamplesBefore(t), reference(t));
        // Consecutive samples 1/44100 s apart: the count grows by one per sample.
        const int64_t k = host::audioSamplesBefore(t);
        EXPECT_EQ(host::audioSamplesBefore(host::outputSampleTime(k) + 1), k + 1);
    }
    EXPECT_EQ(host::audioSamplesBefore(60 * hour), int64_t{60} * 3600 * 44100);
    EXPECT_EQ(host::audioSamplesBefore(0), 0);
    EXPECT_EQ(host::audioSamplesBefore(-5), 0);
}

// In real time a host stall (here the test's own sleep) does not make the
// PC's clock jump: the PC runs late instead, and then goes on at wall speed.
TEST(MachineTest, RealTimeRunsLateAfterAHostStallInsteadOfJumping) {
    host::MachineConfig c;
    c.realTime = true;
    host::Machine m(c);
    m.makeCurrent();
    const host::Time before = m.now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const host::Time after = m.now();
    EXPECT_LE(after - before, host::Machine::kMaxRealTimeStep);
    EXPECT_GE(m.lateBy(), 300'000'000 - host::Machine::kMaxRealTimeStep);
    // From here the clock follows the wall again, from where it was.
    const host::Time late = m.lateBy();
    m.waitFor(30'000'000);
    EXPECT_GE(m.now(), after + 30'000'000);
    EXPECT_GE(m.lateBy(), late);
}

// A front end whose sound device has a crystal of its own sets the PC's pace:
// asked to run a quarter slower, 300 ms of emulated time take 400 ms of the
// host's.  The clock follows at each 4 ms hand-over of sound, so the first
// and the last slice may run at full speed (397 ms at least); a late
// wake-up only makes the wait longer.  Without following: 300 ms.
TEST(MachineTest, RealTimeFollowsTheFrontEndsClock) {
    struct SlowDevice : host::FrontEnd {
        int clockPpm() const override { return -250'000; }
    } slow;
    host::MachineConfig c;
    c.realTime = true;
    host::Machine m(c);
    m.makeCurrent();
    m.setFrontEnd(&slow);
    const auto start = std::chrono::steady_clock::now();
    m.waitFor(300'000'000);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(380));
}

TEST(MachineTest, PortAccessesCostVirtualTime) {
    host::MachineConfig c;
    c.portCost = 1000;
    host::Machine m(c);
    m.makeCurrent();
    pc::outp(0x80, 1);
    pc::inp(0x80);
    EXPECT_EQ(m.now(), 2000);
    pc::delay(3);
    EXPECT_EQ(m.now(), 3'002'000);
}

TEST(MachineTest, DpmiExtendedBlocksComeFromThePool) {
    host::MachineConfig c;
    c.extendedMemoryMB = 1;
    host::Machine m(c);
    m.makeCurrent();
    pc::DpmiRegs r;
    r.ax = 0x0501;
    r.bx = 0x0001;
    r.cx = 0xA9D8;  // 109016 bytes
    pc::dpmi(r);
    ASSERT_FALSE(r.carry);
    uint32_t a = (uint32_t(r.bx) << 16) | r.cx;
    EXPECT_EQ(a, host::Machine::kExtendedBase);
    EXPECT_NE(pc::linear(a), nullptr);
    pc::DpmiRegs big;
    big.ax = 0x0501;
    big.bx = 0x0010;  // 1 MB more than is left
    pc::dpmi(big);
    EXPECT_TRUE(big.carry);
    pc::DpmiRegs f;
    f.ax = 0x0502;
    f.si = r.si;
    f.di = r.di;
    pc::dpmi(f);
    EXPECT_FALSE(f.carry);
    pc::dpmi(f);
    EXPECT_TRUE(f.carry);
}

// The largest pool costs nothing until written; what was never written
// reads as zero, what was written stays, and only written pages are resident.
TEST(MachineTest, MemoryIsZeroAndResidentOnlyWhereWritten) {
    host::MachineConfig c;
    c.extendedMemoryMB = 2048;
    host::Machine m(c);
    m.makeCurrent();
    EXPECT_LT(m.residentMemoryBytes(), size_t{64} << 10);
    pc::DpmiRegs r;
    r.ax = 0x0501;
    r.bx = 0x7000;  // 1.75 GB
    r.cx = 0x0000;
    pc::dpmi(r);
    ASSERT_FALSE(r.carry);
    uint8_t* block = pc::linear((uint32_t(r.bx) << 16) | r.cx);
    ASSERT_NE(block, nullptr);
    const size_t size = size_t{0x7000} << 16;
    const size_t spots[] = {0, 4095, 4096, size / 2 + 17, size - 1};
    for (size_t at : spots) block[at] = static_cast<uint8_t>(at | 1);
    uint8_t* low = m.conventional();
    low[0x20000] = 0x5A;
    for (size_t at : spots) EXPECT_EQ(block[at], static_cast<uint8_t>(at | 1)) << at;
    for (size_t at : {size_t{1}, size_t{8191}, size / 4, size / 2, size - 2}) EXPECT_EQ(block[at], 0) << at;
    EXPECT_EQ(low[0x1FFFF], 0);
    EXPECT_EQ(low[0x20000], 0x5A);
    EXPECT_EQ(low[0xFFFFF], 0);
    // Four pages of the block (0 and 4095 share one) and one below 1 MB,
    // plus what the reads above mapped of the zero page (not counted as
    // written, but mincore may see it).
    EXPECT_GE(m.residentMemoryBytes(), size_t{5} * 4096);
    EXPECT_LT(m.residentMemoryBytes(), size_t{1} << 20);
}

}  // namespace
