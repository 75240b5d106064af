// A Sound Blaster Pro / 16 as far as 8-bit DMA output goes: the DSP (reset,
// version, speaker, time constant, single-cycle, auto-initialised and
// high-speed 8-bit output), the mixer's output control register 0x0E
// (stereo), and the output at the rate the time constant sets.
//
// Timing comes from the clock: with period P = 256 - tc microseconds, byte n
// of a transfer started at S moves through the 8237 at S + n * P exactly, so
// there is no drift however long it plays.  Each byte is a sample: unsigned
// 8 bits, alternately left and right in stereo (a new transfer starts on the
// left), both sides in mono.  The DAC takes a frame right after the last byte
// of each frame, at the card's own rate, and its output stage (CardDac)
// band-limits that to the machine's 44 100 Hz.
#pragma once

#include <cstdint>

#include "host/devices/card_dac.h"
#include "host/machine/audio_queue.h"
#include "host/devices/dma8237.h"
#include "host/machine/machine.h"

namespace host {

struct SoundBlasterConfig {
    uint16_t base = 0x220;
    int dmaChannel = 1;           // 8-bit channel
    uint8_t dspMajor = 4, dspMinor = 5;
};

class SoundBlaster : public Device {
public:
    static constexpr Time kResetDelay = 100'000;  // 0xAA waits this long after the reset ends

    SoundBlaster(Dma8237& dma, const SoundBlasterConfig& config = {});
    // Attaches a card to `machine` and maps its ports.  A DSP older than 3
    // (a Sound Blaster 2.0) has no mixer: base + 4 and + 5 stay unanswered.
    static SoundBlaster& install(Machine& machine, Dma8237& dma, const SoundBlasterConfig& config = {});

    void advanceTo(Time now) override;
    Time nextEvent() const override { return xfer_.active && xfer_.stalled ? 0 : quietUntil_; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    Time nextChange(uint16_t port, Time now) override;
    void renderAudio(int64_t first, size_t frames, int32_t* accum) override;

    // --- inspection (tests) ------------------------------------------------------
    bool playing() const { return xfer_.active; }
    bool highSpeed() const { return xfer_.active && xfer_.highSpeed; }
    bool stereo() const { return (mixer_[0x0E] & 0x02) != 0; }
    uint64_t bytesPlayed() const { return bytesPlayed_; }
    // The 8-bit interrupt request raised at the end of each block.
    bool interruptPending() const { return irqPending_; }
    const SoundBlasterConfig& config() const { return config_; }
    // Every frame the DAC takes, before band-limiting (interleaved).
    void tapDac(std::vector<int32_t>* tap) { dac_.tapInto(tap); }
    // How far the band-limited output lags the DAC, in seconds.
    double dacDelay() const { return dac_.delaySeconds(); }
    // The 16-bit level a sample byte plays at: mid-scale is 127.5.
    static int32_t level(uint8_t sample) { return int32_t{sample} * 256 - 32640; }

private:
    struct Transfer {
        bool active = false;
        bool autoInit = false;
        bool highSpeed = false;
        bool paused = false;
        bool stalled = false;     // the DMA channel was masked when a byte was due
        Time start = 0;           // time of byte `startIndex`
        uint64_t startIndex = 0;  // bytes of this transfer before `start`
        uint64_t index = 0;       // next byte of this transfer
        uint32_t blockLeft = 0;   // bytes left in the current block
    };

    Time byteTime(uint64_t n) const { return xfer_.start + static_cast<Time>(n - xfer_.startIndex) * period_; }
    void resetDsp();
    void command(uint8_t value);
    void startTransfer(uint32_t length, bool autoInit, bool highSpeed);
    void reply(uint8_t value);
    void playByte(uint8_t value);
    void transferOne();       // one byte due now through the 8237
    // The DAC's frames (or, before its clock runs, the held level) before
    // time t, or at and before it.
    void emitBefore(Time t);
    void emitThrough(Time t);
    void startDacClock();

    Dma8237& dma_;
    SoundBlasterConfig config_;

    // DSP
    bool inReset_ = false;
    Time replyReadyAt_ = 0;   // replies are not visible before this time
    uint8_t replies_[16] = {};
    int replyHead_ = 0, replyCount_ = 0;
    uint8_t lastRead_ = 0xFF;
    uint8_t cmd_ = 0;         // command collecting its parameters, 0 if none
    uint8_t params_[2] = {};
    int paramsWanted_ = 0, paramsHave_ = 0;
    bool speaker_ = false;
    uint8_t timeConstant_ = 0;
    Time period_ = 256'000;   // ns per byte
    uint32_t blockSize_ = 0x800;
    bool irqPending_ = false;
    Transfer xfer_;
    bool leftNext_ = true;
    uint64_t bytesPlayed_ = 0;

    // Mixer
    uint8_t mixerIndex_ = 0;
    uint8_t mixer_[256] = {};

    // Output
    int32_t holdLeft_ = 0, holdRight_ = 0;
    Time now_ = 0;
    Time quietUntil_ = 0;     // nothing falls due before this
    AudioQueue out_;
    CardDac dac_{out_};
};

}  // namespace host
