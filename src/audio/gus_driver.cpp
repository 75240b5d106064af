#include "audio/gus_driver.h"

#include "audio/dma.h"
#include "pc/pc.h"

int32_t gusBase = -1;
int32_t gusIrq = -1;
int32_t gusDma = -1;
int32_t voiceRunning = 0;

namespace {

constexpr int kVoices = 32;
constexpr uint32_t kClearedBytes = 128 * 1024;
constexpr uint8_t kVoiceStop = 0x02;
constexpr uint8_t kVoiceRun16Loop = 0x0C;   // bit 2: 16-bit, bit 3: loop
constexpr uint8_t kActiveVoices14 = 0xC0 | (14 - 1);
constexpr uint16_t kFullVolume = 0xFFF0;
constexpr uint16_t kHalfSampleStep = 0x0200;
constexpr uint8_t kPanCentre = 7;
constexpr int kShortPause = 7;
constexpr int kResetPause = 70;

uint16_t port(uint16_t offset) { return static_cast<uint16_t>(gusBase + offset); }

void selectVoice(int voice) { pc::outp(port(kGusVoiceSelect), static_cast<uint8_t>(voice)); }

void write8(uint8_t reg, uint8_t value) {
    pc::outp(port(kGusRegisterSelect), reg);
    pc::outp(port(kGusDataHigh), value);
}

void write16(uint8_t reg, uint16_t value) {
    pc::outp(port(kGusRegisterSelect), reg);
    pc::outpw(port(kGusDataLow), value);
}

uint8_t read8(uint8_t reg) {
    pc::outp(port(kGusRegisterSelect), reg);
    return pc::inp(port(kGusDataHigh));
}

uint16_t read16(uint8_t reg) {
    pc::outp(port(kGusRegisterSelect), reg);
    return pc::inpw(port(kGusDataLow));
}

// The GF1 needs time between some register writes; reads of the DRAM port
// are the delay that every card gives.
void pause(int reads) {
    for (int i = 0; i < reads; ++i) pc::inp(port(kGusDramData));
}

// Voice control and ramp control are written twice with a pause between:
// the chip may miss a write while it is updating the voice.
void write8Twice(uint8_t reg, uint8_t value) {
    write8(reg, value);
    pause(kShortPause);
    write8(reg, value);
}

void setDramAddress(uint32_t address) {
    write16(kGf1DramLow, static_cast<uint16_t>(address & 0xFFFF));
    write8(kGf1DramHigh, static_cast<uint8_t>((address >> 16) & 0xFF));
}

}  // namespace

void gusReset() {
    pc::InterruptGuard guard;
    voiceRunning = 0;
    write8(kGf1Reset, 0);
    pause(kResetPause);
    write8(kGf1Reset, 1);
    pause(kResetPause);
    write8(kGf1DmaControl, 0);
    write8(kGf1TimerControl, 0);
    write8(kGf1SamplingControl, 0);
    // Reading them clears whatever the card had pending.
    read8(kGf1DmaControl);
    read8(kGf1TimerControl);
    read8(kGf1SamplingControl);
    read8(kGf1IrqSource);
    write8(kGf1Reset, 3);
}

void gusPoke(uint32_t address, uint8_t value) {
    pc::InterruptGuard guard;
    setDramAddress(address);
    pc::outp(port(kGusDramData), value);
}

uint8_t gusPeek(uint32_t address) {
    pc::InterruptGuard guard;
    setDramAddress(address);
    return pc::inp(port(kGusDramData));
}

int gusProbe(int base, int irq, int dma) {
    gusBase = base;
    gusReset();
    gusPoke(0, 0xAA);
    if (gusPeek(0) != 0xAA) {
        gusBase = -1;
        return 0;
    }
    gusIrq = irq;
    gusDma = dma;
    gusReset();
    {
        pc::InterruptGuard guard;
        for (int v = 0; v < kVoices; ++v) {
            selectVoice(v);
            write16(kGf1Volume, 0);
            write8Twice(kGf1VoiceControl, kVoiceStop);
            read8(kGf1IrqSource);
        }
        for (uint32_t a = 0; a < kClearedBytes; ++a) gusPoke(a, 0);
    }
    {
        pc::InterruptGuard guard;
        pc::outp(port(kGusRegisterControl), 5);
        pc::outp(port(kGusMixControl), 0x0B);
        pc::outp(port(kGusIrqDmaLatch), 0);
        pc::outp(port(kGusRegisterControl), 0);
        pc::outp(port(kGusMixControl), 0x0B);

        selectVoice(0);
        selectVoice(0);
        write8(kGf1ActiveVoices, kActiveVoices14);
        // Only the low byte of voice 0's frequency control.
        pc::outp(port(kGusRegisterSelect), kGf1Frequency);
        pc::outp(port(kGusDataLow), 0);
        write8(kGf1Pan, kPanCentre);
        write8Twice(kGf1VoiceControl, kVoiceStop);
    }
    return 1;
}

void gusStartVoice(uint32_t current, uint32_t loopStart, uint32_t loopEnd) {
    pc::InterruptGuard guard;
    selectVoice(0);
    write16(kGf1CurrentHigh, gusAddressHigh(current));
    write16(kGf1CurrentLow, gusAddressLow(current));
    write16(kGf1LoopStartHigh, gusAddressHigh(loopStart));
    write16(kGf1LoopStartLow, gusAddressLow(loopStart));
    write16(kGf1LoopEndHigh, gusAddressHigh(loopEnd));
    write16(kGf1LoopEndLow, gusAddressLow(loopEnd));
    selectVoice(0);
    write8Twice(kGf1RampControl, 2);  // no volume ramp
    write16(kGf1Volume, kFullVolume);
    write16(kGf1Frequency, kHalfSampleStep);
    write8Twice(kGf1VoiceControl, kVoiceRun16Loop);
    write8(kGf1Pan, kPanCentre);
    voiceRunning = 1;
}

int32_t gusVoicePosition() {
    pc::InterruptGuard guard;
    selectVoice(0);
    uint32_t high = read16(kGf1ReadCurrentHigh);
    uint32_t low = read16(kGf1ReadCurrentLow);
    // The voice moves on between the two reads.  When it carried into the
    // high part meanwhile, the low part read belongs to the new high part:
    // read it again, or the position steps back by up to 64 pairs (and the
    // stream would take that for a loop of the ring).
    const uint32_t again = read16(kGf1ReadCurrentHigh);
    if ((again & 0x1FFF) != (high & 0x1FFF)) {
        high = again;
        low = read16(kGf1ReadCurrentLow);
    }
    uint32_t address = ((high & 0x1FFF) << 7) | ((low >> 9) & 0x7F);
    return static_cast<int32_t>(address >> 1);
}

void gusUploadDma(uint32_t source, int32_t length, uint16_t cardAddress16, uint8_t control) {
    pc::InterruptGuard guard;
    dmaStart(gusDma, source, length, kDmaModeSingleRead);
    read8(kGf1DmaControl);  // clears a pending terminal count of the last upload
    write16(kGf1DmaAddress, cardAddress16);
    write8(kGf1DmaControl, control);
}

void gusStopVoices() {
    pc::InterruptGuard guard;
    voiceRunning = 0;
    for (int v = 0; v < 2; ++v) {
        selectVoice(v);
        write8Twice(kGf1VoiceControl, kVoiceStop);
    }
}

void gusShutdown() {
    gusStopVoices();
    dmaStop();
    gusReset();
}

void gusForget() {
    gusBase = gusIrq = gusDma = -1;
    voiceRunning = 0;
}
