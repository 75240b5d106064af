// The PC as the show sees it.
//
// Every facility of the DOS machine that the show touches goes through these
// plain functions: port I/O, the interrupt flag, the DPMI host (int 31h), the
// video BIOS (int 10h), memory by physical/linear address and the VGA window,
// the console, a millisecond delay and process exit.  On a real DOS PC
// each is one instruction or one interrupt call.  Here they are served by the
// emulated PC in src/host (one Machine is "current" at a time); the show never
// knows the difference.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// --- Port I/O --------------------------------------------------------------
// Byte and word accesses.  A word write to an index/data pair such as 0x3C4
// puts the low byte on the port and the high byte on port + 1, as the ISA bus
// does; a card with a real 16-bit data port (the GF1 at base + 0x104) takes it
// whole.  Called from the drivers in src/video and src/audio.
uint8_t inp(uint16_t port);
uint16_t inpw(uint16_t port);
void outp(uint16_t port, uint8_t value);
void outpw(uint16_t port, uint16_t value);

// --- Interrupt flag ----------------------------------------------------------
// Disables interrupts for the guard's lifetime and restores the previous state
// (pushf/cli ... popf).  Nothing in the show installs a handler; the drivers
// still fence their register sequences with it.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    bool wasEnabled_;
};
bool interruptsEnabled();

// --- DPMI 0.9 (int 31h) -----------------------------------------------------
// The register image of one call.  The caller fills ax and the inputs; the host
// sets carry on failure and the outputs on success.
struct DpmiRegs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    bool carry = false;
};
// 0100h allocate DOS memory: bx = paragraphs -> ax = segment, dx = selector.
// 0101h free DOS memory:     dx = selector.
// 0501h allocate block:      bx:cx = size -> bx:cx = linear address, si:di = handle.
// 0502h free block:          si:di = handle.
void dpmi(DpmiRegs& regs);

// --- Memory -----------------------------------------------------------------
// Pointer to linear address `address` of the flat address space: below 1 MB is
// conventional memory (physical = linear, where DMA blocks live), above it the
// extended memory handed out by DPMI 0501h.  An address that maps nowhere gives
// nullptr.
uint8_t* linear(uint32_t address);
// The inverse of linear() for pointers it returned (0 if it maps nowhere).
uint32_t linearAddress(const void* pointer);

// --- Video --------------------------------------------------------------------
// int 10h, AH = 00h, AL = mode.
void setVideoMode(uint8_t mode);
// CPU writes into the VGA window at 0xA0000 + offset (offset < 0x10000).  They
// land in every plane enabled in the sequencer's Map Mask, as on a real VGA in
// an unchained mode.
void vgaWrite(uint32_t offset, const void* data, size_t size);
void vgaFill(uint32_t offset, uint8_t value, size_t size);

// --- Console ------------------------------------------------------------------
// kbhit(): is a key waiting (does not consume it).
// getch(): one key code; blocks until there is one; an extended key delivers 0
// first and its scan code on the next call.
bool kbhit();
int getch();

// --- Time and process -----------------------------------------------------------
void delay(unsigned milliseconds);
[[noreturn]] void exit(int code);

// --- Debug monitor --------------------------------------------------------------
// What the frame loop is doing, for the host's trace and overlay; a no-op on a
// real PC.  `drawPage` is the display start offset of the page this step's
// picture was copied into (0 or 19200), so the host can tell which step a
// displayed frame shows.
struct StepReport {
    uint32_t position = 0;
    uint32_t songMs = 0;
    uint32_t order = 0;
    int32_t row = 0;
    const char* effect = "none";
    int32_t ticks = 0;
    uint32_t drawPage = 0;
};
void reportStep(const StepReport& report);

}  // namespace pc
