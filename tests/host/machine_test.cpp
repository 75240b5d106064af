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

}  // namespace
