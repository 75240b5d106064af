// src/pc served by the current emulated Machine.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/machine/machine.h"
#include "pc/pc.h"

namespace pc {

namespace {
// Every pc:: call goes through here. With no current machine, the process stops with a message
// instead of dereferencing null.
host::Machine& m() {
    host::Machine* machine = host::Machine::current();
    if (!machine) {
        std::fprintf(stderr, "velmorak: no emulated PC is running\n");
        std::abort();
    }
    return *machine;
}
}  // namespace

uint8_t inp(uint16_t port) { return m().in8(port); }
uint16_t inpw(uint16_t port) { return m().in16(port); }
void outp(uint16_t port, uint8_t value) { m().out8(port, value); }
void outpw(uint16_t port, uint16_t value) { m().out16(port, value); }

// The flag is saved as it was, so nested guards restore correctly: the inner destructor restores
// false and the outer one the original state.
InterruptGuard::InterruptGuard() : wasEnabled_(m().interruptsEnabled()) {
    m().setInterruptsEnabled(false);
}
InterruptGuard::~InterruptGuard() { m().setInterruptsEnabled(wasEnabled_); }
bool interruptsEnabled() { return m().interruptsEnabled(); }

void dpmi(DpmiRegs& regs) { m().dpmi(regs); }

uint8_t* linear(uint32_t address) { return m().linear(address); }
uint32_t linearAddress(const void* pointer) { return m().linearAddress(pointer); }

void setVideoMode(uint8_t mode) {
    host::Machine& machine = m();
    // Devices are brought up to now before the mode changes, so what they did before the switch is
    // rendered under the old mode.
    machine.advanceAll();
    if (auto* v = machine.video()) v->setMode(mode);
}

void vgaWrite(uint32_t offset, const void* data, size_t size) {
    if (auto* v = m().video()) v->cpuWrite(offset, static_cast<const uint8_t*>(data), size);
}

void vgaFill(uint32_t offset, uint8_t value, size_t size) {
    if (auto* v = m().video()) v->cpuFill(offset, value, size);
}

bool kbhit() { return m().kbhit(); }
int getch() { return m().getch(); }

// The value is widened to Time before multiplying: 5000 ms times 1e6 would overflow a 32-bit
// unsigned but gives 5e9 ns here.
void delay(unsigned milliseconds) { m().waitFor(static_cast<host::Time>(milliseconds) * 1'000'000); }

void exit(int code) { m().exit(code); }

void reportStep(const StepReport& report) { m().reportStep(report); }

}  // namespace pc
