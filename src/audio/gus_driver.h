// Gravis Ultrasound (GF1): reset and probe, card memory by programmed I/O and
// by DMA, and voice 0 looping over a ring of 16-bit samples in card memory.
#pragma once

#include <cstdint>

// Port offsets from the base.
constexpr uint16_t kGusMixControl = 0x000;
constexpr uint16_t kGusIrqDmaLatch = 0x00B;
constexpr uint16_t kGusRegisterControl = 0x00F;
constexpr uint16_t kGusVoiceSelect = 0x102;
constexpr uint16_t kGusRegisterSelect = 0x103;
constexpr uint16_t kGusDataLow = 0x104;    // 16-bit registers
constexpr uint16_t kGusDataHigh = 0x105;   // 8-bit registers
constexpr uint16_t kGusDramData = 0x107;   // the card byte at registers 0x43/0x44

// Synthesizer registers.
constexpr uint8_t kGf1VoiceControl = 0x00;
constexpr uint8_t kGf1Frequency = 0x01;
constexpr uint8_t kGf1LoopStartHigh = 0x02;
constexpr uint8_t kGf1LoopStartLow = 0x03;
constexpr uint8_t kGf1LoopEndHigh = 0x04;
constexpr uint8_t kGf1LoopEndLow = 0x05;
constexpr uint8_t kGf1Volume = 0x09;
constexpr uint8_t kGf1CurrentHigh = 0x0A;
constexpr uint8_t kGf1CurrentLow = 0x0B;
constexpr uint8_t kGf1Pan = 0x0C;
constexpr uint8_t kGf1RampControl = 0x0D;
constexpr uint8_t kGf1ActiveVoices = 0x0E;
constexpr uint8_t kGf1DmaControl = 0x41;
constexpr uint8_t kGf1DmaAddress = 0x42;
constexpr uint8_t kGf1DramLow = 0x43;
constexpr uint8_t kGf1DramHigh = 0x44;
constexpr uint8_t kGf1TimerControl = 0x45;
constexpr uint8_t kGf1SamplingControl = 0x49;
constexpr uint8_t kGf1Reset = 0x4C;
constexpr uint8_t kGf1ReadCurrentHigh = 0x8A;
constexpr uint8_t kGf1ReadCurrentLow = 0x8B;
constexpr uint8_t kGf1IrqSource = 0x8F;

// Voice address registers: 20-bit address, 9-bit fraction written as 0.
constexpr uint16_t gusAddressHigh(uint32_t address) { return static_cast<uint16_t>((address >> 7) & 0x1FFF); }
constexpr uint16_t gusAddressLow(uint32_t address) { return static_cast<uint16_t>((address & 0x7F) << 9); }

// Driver state.  The base goes back to -1 when the memory test fails; the
// interrupt is stored and never used.
extern int32_t gusBase;
extern int32_t gusIrq;
extern int32_t gusDma;
// 1 while voice 0 plays (halves then reach the card by DMA, not by pokes).
extern int32_t voiceRunning;

// Synthesizer reset: halt, run, registers idle, DAC on.
void gusReset();
// 1 if card memory answers at `port`; then every voice is stopped, 14 voices
// mix at 44 100 Hz and the first 128 KB of card memory are zero.
int gusProbe(int port, int irq, int dma);
// Voice 0: 16-bit samples, looping from `loopStart` to `loopEnd`, starting at
// `current` (all in samples), half a sample per output sample.
void gusStartVoice(uint32_t current, uint32_t loopStart, uint32_t loopEnd);
// Voice 0's address in pairs of samples.
int32_t gusVoicePosition();
void gusPoke(uint32_t address, uint8_t value);
uint8_t gusPeek(uint32_t address);
// Starts a DMA copy of `length` bytes at physical `source` into card memory at
// `cardAddress16` (16-byte units); returns without waiting for it.
void gusUploadDma(uint32_t source, int32_t length, uint16_t cardAddress16, uint8_t control);
void gusStopVoices();
// Voices stopped, DMA channel masked, synthesizer reset.
void gusShutdown();

// Back to the state before any probe (tests).
void gusForget();
