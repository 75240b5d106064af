// The GF1 synthesizer of a Gravis Ultrasound with 1 MB of card memory.
//
// 32 voices play 8- or 16-bit samples out of card memory.  The chip visits
// the active voices (register 0x0E, at least 14) one after the other; a full
// round is one output sample, so the mix rate is 617 400 / voices Hz: 44 100
// Hz with 14 voices.  The chip clock here counts "ticks" of 1e9 / 617 400 ns
// (one voice slot), so output sample j of the chip lies on an exact tick and
// nothing drifts however long it plays.
//
// At 14 voices each output sample takes the latest chip sample; at any other
// count the chip's samples go through a band-limiting output stage (CardDac)
// from the chip's own rate to 44 100 Hz.
//
// Voice addresses are 20.9 fixed point; a voice adds fc / 1024 samples per
// output sample and interpolates linearly between the sample at its address
// and the next one in memory (at a loop end that is the sample after the
// loop, not the loop start, as on the chip).  Volume is logarithmic: the
// 12-bit value in bits 4-15 of register 0x09 attenuates 6 dB per 256 steps
// below full (0xFFF0), and 0 is silent.  Pan 0..15 balances: 7 leaves both
// sides at full level, 0 is left only, 15 right only.
//
// Volume ramps (0x06-0x08, 0x0D) move the 12-bit volume between their
// bounds, one step per 1, 8, 64 or 512 chip samples.
//
// Card memory is filled by programmed I/O (0x43/0x44 and base + 0x107) or by
// DMA uploads (0x41/0x42) that pull units through the 8237 channel at the
// rate register 0x41 selects until the channel reaches terminal count.
#pragma once

#include <cstdint>
#include <vector>

#include "host/devices/card_dac.h"
#include "host/machine/audio_queue.h"
#include "host/devices/dma8237.h"
#include "host/machine/machine.h"
#include "host/machine/zero_pages.h"

namespace host {

struct Gf1Config {
    uint16_t base = 0x240;
    int dmaChannel = 3;
};

class Gf1 : public Device {
public:
    static constexpr uint32_t kMemorySize = 0x100000;
    static constexpr int kVoices = 32;
    static constexpr int64_t kTicksPerSecond = 617'400;  // 44 100 Hz x 14 voices

    Gf1(Dma8237& dma, const Gf1Config& config = {});
    static Gf1& install(Machine& machine, Dma8237& dma, const Gf1Config& config = {});

    void advanceTo(Time now) override;
    Time nextEvent() const override { return upload_.active && upload_.stalled ? 0 : quietUntil_; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    uint16_t in16(uint16_t port) override;
    void out16(uint16_t port, uint16_t value) override;
    void renderAudio(int64_t first, size_t frames, int32_t* accum) override;

    // --- inspection (tests) --------------------------------------------------------
    uint8_t* memory() { return memory_.data(); }
    int activeVoices() const;
    double mixRate() const { return double(kTicksPerSecond) / activeVoices(); }
    // The voice's address in 20.9 fixed point.
    uint32_t voiceAddress(int voice) const { return voices_[voice & 31].pos; }
    bool voiceRunning(int voice) const { return (voices_[voice & 31].control & 3) == 0; }
    bool uploading() const { return upload_.active; }
    const Gf1Config& config() const { return config_; }
    // Every chip sample the output stage band-limits (not at 14 voices).
    void tapDac(std::vector<int32_t>* tap) { dac_.tapInto(tap); }

    // The byte at which a 16-bit voice finds sample address `a`.
    static uint32_t sample16Byte(uint32_t a) { return ((a & 0x1FFFF) << 1) | (a & 0xC0000); }

private:
    struct Voice {
        uint8_t control = 3;       // bit 0 stopped, 1 stop, 2 16-bit, 3 loop, 4 bidirectional,
                                   // 5 interrupt enable, 6 backwards, 7 interrupt pending
        uint16_t fc = 0;
        uint32_t loopStart = 0, loopEnd = 0, pos = 0;  // 20.9 fixed point
        uint16_t volume = 0;
        uint8_t pan = 7;
        uint8_t rampControl = 3, rampRate = 0, rampStart = 0, rampEnd = 0;  // 0x0D, 0x06-0x08
        int rampCounter = 0;       // chip samples since the last ramp step
        int64_t gainLeft = 0, gainRight = 0;  // volume x pan, Q32
    };
    struct Upload {
        bool active = false;
        bool stalled = false;
        Time start = 0;
        uint64_t startIndex = 0, index = 0;
        int rateDivisor = 1;       // 650 kHz / divisor units a second
        uint32_t cardAddress = 0;  // next byte of card memory
    };

    uint16_t readRegister(uint8_t reg);
    uint16_t wordRegister(uint8_t reg);
    void writeRegister(uint8_t reg, uint16_t value);
    bool isByteRegister(uint8_t reg) const;
    void updateGain(Voice& v);
    void chipSample();
    void advanceVoice(Voice& v);
    void stepRamp(Voice& v);
    int32_t fetch(const Voice& v) const;
    Time uploadTime(uint64_t n) const;
    void uploadOne();
    void startUpload();
    void emitOutputsThrough(int64_t tick);
    static Time tickTime(int64_t tick);

    Dma8237& dma_;
    Gf1Config config_;
    ZeroPages memory_;             // pages exist once written
    Voice voices_[kVoices];
    uint32_t busyVoices_ = 0;      // voices whose ramp or sample may run
    bool busyStale_ = true;

    uint8_t voiceSelect_ = 0, registerSelect_ = 0;
    uint8_t activeReg_ = 0xCD;
    uint8_t dmaControl_ = 0;
    bool dmaIrq_ = false;
    uint16_t dmaAddress_ = 0;
    uint32_t dramAddress_ = 0;
    uint8_t timerControl_ = 0, sampleControl_ = 0, reset_ = 0;
    uint8_t byteRegs_[0x20] = {};  // other global byte registers 0x40-0x5F, stored
    uint8_t mixControl_ = 0x0B, latch_ = 0, registerControl_ = 0;
    Upload upload_;

    // Chip clock and output
    Time now_ = 0;
    int64_t nextTick_ = 0;         // tick of the next chip sample
    Time quietUntil_ = 0;          // nothing falls due before this
    int32_t holdLeft_ = 0, holdRight_ = 0;
    AudioQueue out_;
    CardDac dac_{out_};    // band-limits the chip's rate when it is not 44 100 Hz
    int dacVoices_ = 0;
};

}  // namespace host
