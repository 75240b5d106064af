#include "audio/dma.h"

#include <cstdio>

#include "pc/pc.h"

const DmaPorts kDmaPorts[8] = {
    {0x00, 0x01, 0x0A, 0x0B, 0x0C, 0x87},
    {0x02, 0x03, 0x0A, 0x0B, 0x0C, 0x83},
    {0x04, 0x05, 0x0A, 0x0B, 0x0C, 0x81},
    {0x06, 0x07, 0x0A, 0x0B, 0x0C, 0x82},
    {0xC0, 0xC2, 0xD4, 0xD6, 0xD8, 0x8F},
    {0xC4, 0xC6, 0xD4, 0xD6, 0xD8, 0x8B},
    {0xC8, 0xCA, 0xD4, 0xD6, 0xD8, 0x89},
    {0xCC, 0xCE, 0xD4, 0xD6, 0xD8, 0x8A},
};

int32_t dmaChannel = 0;
int32_t dmaLastCount = 0;

namespace {

constexpr int kAllocTries = 4;

// DPMI 0101h; false when the host refuses.
bool releaseDosMemory(uint16_t selector) {
    pc::DpmiRegs r;
    r.ax = 0x0101;
    r.dx = selector;
    pc::dpmi(r);
    return !r.carry;
}

void release(const DosBlock& block) {
    if (!releaseDosMemory(block.selector)) std::printf("Unable to release DMA buffer\n");
}

bool wordChannel(int channel) { return channel >= 4; }

// Count register as two bytes through the flip-flop (low, then high).
uint16_t readCount(const DmaPorts& p) {
    uint16_t lo = pc::inp(p.count);
    uint16_t hi = pc::inp(p.count);
    return static_cast<uint16_t>(lo | (hi << 8));
}

}  // namespace

void allocDmaBuffer(DosBlock& block, int32_t size) {
    const uint16_t paragraphs = static_cast<uint16_t>(static_cast<uint32_t>(size) >> 4);
    // Blocks that cross a 64 KB page are kept while the next try is made, so
    // the host cannot hand the same memory back.
    DosBlock rejected[kAllocTries];
    int rejectedCount = 0;
    for (int attempt = 0; attempt < kAllocTries; ++attempt) {
        pc::DpmiRegs r;
        r.ax = 0x0100;
        r.bx = paragraphs;
        pc::dpmi(r);
        if (r.carry) continue;
        block.segment = r.ax;
        block.selector = r.dx;
        block.address = static_cast<uint32_t>(r.ax) << 4;
        // The DMA address counter wraps inside its page: the block and the
        // byte just after it must share one.
        if ((block.address >> 16) == ((block.address + static_cast<uint32_t>(size)) >> 16)) {
            for (int k = 0; k < rejectedCount; ++k)
                if (rejected[k].selector != 0) release(rejected[k]);
            return;
        }
        rejected[rejectedCount++] = block;
    }
    std::printf("Error allocating memory\n");
    pc::exit(255);
}

void freeDmaBuffer(const DosBlock& block) { release(block); }

void dmaStart(int channel, uint32_t address, int32_t length, uint8_t mode) {
    dmaChannel = channel & 7;
    const DmaPorts& p = kDmaPorts[dmaChannel];
    uint32_t count = static_cast<uint32_t>(length);
    uint32_t start = address;
    if (wordChannel(dmaChannel)) {
        count = (count + 1) >> 1;
        start = address >> 1;
    }
    dmaLastCount = static_cast<int32_t>(count) - 1;

    pc::InterruptGuard guard;
    pc::outp(p.singleMask, static_cast<uint8_t>(dmaChannel | 4));
    pc::outp(p.mode, static_cast<uint8_t>((channel & 3) | mode));
    pc::outp(p.clearFlipFlop, 0);
    pc::outp(p.address, static_cast<uint8_t>(start & 0xFF));
    pc::outp(p.address, static_cast<uint8_t>((start >> 8) & 0xFF));
    pc::outp(p.page, static_cast<uint8_t>((address >> 16) & 0xFF));
    pc::outp(p.clearFlipFlop, 0);
    pc::outp(p.count, static_cast<uint8_t>(dmaLastCount & 0xFF));
    pc::outp(p.count, static_cast<uint8_t>((dmaLastCount >> 8) & 0xFF));
    pc::outp(p.singleMask, static_cast<uint8_t>(dmaChannel & 3));
}

void dmaStop() {
    if (dmaChannel == 0) return;
    const DmaPorts& p = kDmaPorts[dmaChannel];
    pc::InterruptGuard guard;
    pc::outp(p.clearFlipFlop, 0);
    pc::outp(p.singleMask, static_cast<uint8_t>(dmaChannel | 4));
}

int32_t dmaPosition() {
    if (dmaChannel == 0) return 0;
    const DmaPorts& p = kDmaPorts[dmaChannel];
    int32_t c2;
    {
        pc::InterruptGuard guard;
        // The count may change between its two bytes: read it twice and
        // accept a pair of readings that lie close together.
        for (;;) {
            pc::outp(p.clearFlipFlop, 0xFF);
            int32_t c1 = readCount(p);
            c2 = readCount(p);
            int32_t d = c1 - c2;
            if (d >= -64 && d <= 64) break;
        }
    }
    int32_t e = dmaLastCount - c2;
    if (e < 0 || e >= dmaLastCount) return 0;
    return wordChannel(dmaChannel) ? e * 2 : e;
}

void dmaForget() {
    dmaChannel = 0;
    dmaLastCount = 0;
}
