// DMA-able play memory from the DPMI host and the PC/AT 8237 DMA controllers.
#pragma once

#include <cstdint>

// DOS memory below 1 MB for DMA.
struct DosBlock {
    uint32_t address = 0;   // segment * 16: physical and linear address
    uint16_t selector = 0;
    uint16_t segment = 0;
};

// Port numbers of one DMA channel.
struct DmaPorts {
    uint16_t address, count, singleMask, mode, clearFlipFlop, page;
};
extern const DmaPorts kDmaPorts[8];

// Mode bytes for dmaStart (the channel's low bits are OR-ed in).
constexpr uint8_t kDmaModeSingleRead = 0x48;      // single, increment, memory to device
constexpr uint8_t kDmaModeAutoInitRead = 0x58;    // the same, reloading at terminal count

// The channel last started (0 = none yet) and the count last programmed
// (bytes or words to move, minus 1).
extern int32_t dmaChannel;
extern int32_t dmaLastCount;

// Fills `block` with DOS memory of `size` bytes (a multiple of 16) that lies in
// one 64 KB page together with the byte after it.  Four tries; on failure
// "Error allocating memory\n" and exit 255.
void allocDmaBuffer(DosBlock& block, int32_t size);
// Returns the block to the host; a refusal prints "Unable to release DMA buffer\n".
void freeDmaBuffer(const DosBlock& block);

// Programs and unmasks `channel` (0..7) to move `length` bytes from `address`.
void dmaStart(int channel, uint32_t address, int32_t length, uint8_t mode);
// Masks the channel last started (nothing when none was).
void dmaStop();
// Bytes moved in the current pass of the channel last started.
int32_t dmaPosition();

// Forgets the channel (tests start from a fresh controller state).
void dmaForget();
