#include <gtest/gtest.h>

#include "assets/memory.h"
#include "host/machine/machine.h"
#include "pc/pc.h"

namespace {

TEST(MachineTest, UnmappedPortsReadAllOnes) {
    host::Machine m;
    m.makeCurrent();
    EXPECT_EQ(pc::inp(0x240), 0xFF);
    EXPECT_EQ(pc::inpw(0x340), 0xFFFF);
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
