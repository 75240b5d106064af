#include "audio/sb_driver.h"

#include <cstdio>

#include "audio/dma.h"
#include "pc/pc.h"

int32_t sbBase = -1;
int32_t sbIrq = -1;
int32_t sbDma = -1;
int32_t dspMajor = -1;
int32_t dspMinor = -1;

namespace {

constexpr int kDspPolls = 65535;
constexpr uint8_t kDspResetReply = 0xAA;

uint16_t port(uint16_t offset) { return static_cast<uint16_t>(sbBase + offset); }

// One byte from the DSP: wait for bit 7 of the read-buffer status, then read
// the data port.  A DSP that never raises it gives 0.
uint8_t readDsp() {
    for (int i = 0; i < kDspPolls; ++i) {
        if (pc::inp(port(kSbDspStatus)) & 0x80) return pc::inp(port(kSbDspRead));
    }
    return 0;
}

// Bytes go straight to the write port; the DSP takes them faster than we
// send them, so its write-buffer status is not polled.
void writeDsp(uint8_t value) { pc::outp(port(kSbDspWrite), value); }

// Pulse the reset line and return the DSP's answer (0xAA once it has reset).
uint8_t resetSequence() {
    pc::outp(port(kSbDspReset), 1);
    pc::delay(1);
    pc::outp(port(kSbDspReset), 0);
    pc::delay(1);
    return readDsp();
}

}  // namespace

int sbProbe(int base, int irq, int dma) {
    sbBase = base;
    if (resetSequence() != kDspResetReply) {
        sbBase = -1;
        return 0;
    }
    sbIrq = irq;
    sbDma = dma;
    writeDsp(0xE1);  // version: major, then minor
    dspMajor = readDsp();
    dspMinor = readDsp();
    if (dspMajor < 3) {
        std::printf("Sound Blaster Pro, SB16 or better required!\r\n");
        return 0;
    }
    return 1;
}

void sbStartPlayback(uint32_t address, int32_t length) {
    resetSequence();
    writeDsp(0xD1);  // speaker on

    // Mixer output control: stereo.
    pc::outp(port(kSbMixerIndex), 0x0E);
    uint8_t output = pc::inp(port(kSbMixerData));
    pc::outp(port(kSbMixerData), static_cast<uint8_t>(output | 0x02));

    writeDsp(0x40);  // time constant 233: 1000000 / 23 = 43478 bytes a second
    writeDsp(0xE9);

    // A single-cycle transfer of one byte first: the card plays the ring's
    // first byte, and the stereo stream that follows starts on the left.
    dmaStart(sbDma, address, 1, kDmaModeSingleRead);
    writeDsp(0x14);
    writeDsp(0x00);
    writeDsp(0x00);
    pc::delay(10);
    pc::inp(port(kSbDspStatus));  // acknowledge the lead-in's interrupt request

    dmaStart(sbDma, address, length, kDmaModeAutoInitRead);
    writeDsp(0x48);  // block size 0x0FFF + 1 = 4096 bytes: half the ring
    writeDsp(0xFF);
    writeDsp(0x0F);
    writeDsp(0x90);  // high-speed auto-initialised 8-bit output
}

void sbStop() {
    resetSequence();
    dmaStop();
}

int sbResetDsp() { return resetSequence() == kDspResetReply ? 1 : 0; }

void sbForget() {
    sbBase = sbIrq = sbDma = -1;
    dspMajor = dspMinor = -1;
}
