// Sound Blaster Pro / 16: DSP reset and version check, and 8-bit stereo
// playback of a ring by high-speed auto-initialised DMA.
#pragma once

#include <cstdint>

// Port offsets from the base.
constexpr uint16_t kSbMixerIndex = 0x4;
constexpr uint16_t kSbMixerData = 0x5;
constexpr uint16_t kSbDspReset = 0x6;
constexpr uint16_t kSbDspRead = 0xA;
constexpr uint16_t kSbDspWrite = 0xC;
constexpr uint16_t kSbDspStatus = 0xE;   // bit 7: a byte waits; a read acknowledges the IRQ

// Driver state: -1 until the probe sets it; the base goes back to -1 when the
// DSP does not answer its reset.  The interrupt is stored and never used.
extern int32_t sbBase;
extern int32_t sbIrq;
extern int32_t sbDma;
extern int32_t dspMajor;
extern int32_t dspMinor;

// 1 if a DSP of version 3 or later answers at `port`.  A DSP below version 3
// prints "Sound Blaster Pro, SB16 or better required!\r\n".
int sbProbe(int port, int irq, int dma);
// Speaker on, stereo, 43478 bytes a second, a one-byte lead-in, then the
// `length`-byte ring at `address` in a loop (blocks of 4096 bytes).
void sbStartPlayback(uint32_t address, int32_t length);
// DSP reset (ends high-speed output) and the DMA channel masked.
void sbStop();
// 1 if the DSP answered its reset with 0xAA.
int sbResetDsp();

// Back to the state before any probe (tests).
void sbForget();
