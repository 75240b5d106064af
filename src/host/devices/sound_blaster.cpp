#include "host/devices/sound_blaster.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace host {

namespace {
// Parameter bytes that follow each DSP command this model knows.
int parameterCount(uint8_t cmd) {
    switch (cmd) {
    case 0x10: case 0x40: case 0xE0: return 1;
    case 0x14: case 0x48: return 2;
    default: return 0;
    }
}
}  // namespace

SoundBlaster::SoundBlaster(Dma8237& dma, const SoundBlasterConfig& config) : dma_(dma), config_(config) {}

SoundBlaster& SoundBlaster::install(Machine& machine, Dma8237& dma, const SoundBlasterConfig& config) {
    SoundBlaster& sb = machine.attach(std::make_unique<SoundBlaster>(dma, config));
    uint16_t b = config.base;
    machine.mapPorts(static_cast<uint16_t>(b + 0x6), static_cast<uint16_t>(b + 0xF), &sb);
    if (config.dspMajor >= 3) machine.mapPorts(static_cast<uint16_t>(b + 0x4), static_cast<uint16_t>(b + 0x5), &sb);
    sb.now_ = machine.now();
    return sb;
}

// --- time ------------------------------------------------------------------------

void SoundBlaster::advanceTo(Time now) {
    if (now < now_) return;
    now_ = now;
    // Most calls come from port accesses elsewhere with nothing due yet.  A
    // stalled transfer waits on the 8237, which this cannot see.
    if (now < quietUntil_ && !(xfer_.active && xfer_.stalled)) return;
    if (xfer_.active && xfer_.stalled && dma_.ready(config_.dmaChannel)) {
        // The channel came back: the DSP carries on from here.
        Time stalledAt = byteTime(xfer_.index);
        xfer_.stalled = false;
        xfer_.start = std::max(stalledAt, dma_.readySince(config_.dmaChannel));
        xfer_.startIndex = xfer_.index;
        if (leftNext_) startDacClock();
    }
    while (xfer_.active && !xfer_.paused && !xfer_.stalled) {
        Time t = byteTime(xfer_.index);
        if (t > now) break;
        emitBefore(t);
        transferOne();
    }
    emitThrough(now);
    // Nothing falls due before the DAC's next frame (or, unclocked, the next
    // output sample) or the next byte of the transfer.
    Time next = dac_.clocked() ? dac_.nextFrameTime() : outputSampleTime(out_.produced());
    if (xfer_.active && !xfer_.paused && !xfer_.stalled) next = std::min(next, byteTime(xfer_.index));
    quietUntil_ = next;
}

void SoundBlaster::transferOne() {
    int ch = config_.dmaChannel;
    if (!dma_.ready(ch)) {
        xfer_.stalled = true;  // DREQ stays up until the channel is unmasked
        return;
    }
    int value = dma_.transferToDevice(ch);
    playByte(static_cast<uint8_t>(value & 0xFF));
    ++xfer_.index;
    ++bytesPlayed_;
    if (--xfer_.blockLeft == 0) {
        irqPending_ = true;
        if (xfer_.autoInit) {
            xfer_.blockLeft = blockSize_;
        } else {
            xfer_.active = false;
        }
    }
}

void SoundBlaster::playByte(uint8_t value) {
    // A Sound Blaster 16 keeps its output on whatever the speaker command says.
    bool audible = speaker_ || config_.dspMajor >= 4;
    int32_t v = audible ? level(value) : 0;
    if (!stereo()) {
        holdLeft_ = holdRight_ = v;
    } else if (leftNext_) {
        holdLeft_ = v;
        leftNext_ = false;
    } else {
        holdRight_ = v;
        leftNext_ = true;
    }
}

void SoundBlaster::emitBefore(Time t) {
    if (!dac_.clocked()) {
        dac_.hold(outputSamplesBefore(t), holdLeft_, holdRight_);
        return;
    }
    while (dac_.nextFrameTime() < t) dac_.frame(holdLeft_, holdRight_);
}

void SoundBlaster::emitThrough(Time t) {
    if (!dac_.clocked()) {
        dac_.hold(outputSamplesThrough(t), holdLeft_, holdRight_);
        return;
    }
    while (dac_.nextFrameTime() <= t) dac_.frame(holdLeft_, holdRight_);
}

// The DAC's clock follows the transfer: a frame is taken right after the
// last byte of each frame, one byte period per side.
void SoundBlaster::startDacClock() {
    const bool two = stereo();
    dac_.startClock(xfer_.start + (two ? period_ : 0), static_cast<uint64_t>(period_) * (two ? 2 : 1), 1, holdLeft_,
                    holdRight_);
}

void SoundBlaster::renderAudio(int64_t first, size_t frames, int32_t* accum) {
    // The mixer asks only for sound before the machine's now; should this
    // card not have been advanced that far yet, it catches up first.
    int64_t last = first + static_cast<int64_t>(frames) - 1;
    if (frames > 0 && out_.produced() <= last) advanceTo(std::max(now_, outputSampleTime(last)));
    dac_.flush();
    out_.render(first, frames, accum);
}

Time SoundBlaster::nextChange(uint16_t port, Time now) {
    uint16_t b = config_.base;
    if ((port == b + 0xE || port == b + 0xA) && replyCount_ > 0 && replyReadyAt_ > now) return replyReadyAt_;
    return kNever;
}

// --- ports -----------------------------------------------------------------------

uint8_t SoundBlaster::in8(uint16_t port) {
    quietUntil_ = 0;  // a command may change what falls due
    switch (port - config_.base) {
    case 0x4: return mixerIndex_;
    case 0x5: return mixer_[mixerIndex_];
    case 0xA:
        if (replyCount_ > 0 && now_ >= replyReadyAt_) {
            lastRead_ = replies_[replyHead_];
            replyHead_ = (replyHead_ + 1) % 16;
            --replyCount_;
        }
        return lastRead_;
    case 0xC: return 0x7F;  // bit 7 clear: ready for a command
    case 0xE:
        irqPending_ = false;  // reading the status acknowledges the 8-bit interrupt
        return (replyCount_ > 0 && now_ >= replyReadyAt_) ? 0xFF : 0x7F;
    default: return 0xFF;
    }
}

void SoundBlaster::out8(uint16_t port, uint8_t value) {
    quietUntil_ = 0;  // a command may change what falls due
    switch (port - config_.base) {
    case 0x4: mixerIndex_ = value; break;
    case 0x5:
        if (mixerIndex_ == 0x00) {
            std::fill(std::begin(mixer_), std::end(mixer_), uint8_t{0});  // mixer reset
        } else {
            mixer_[mixerIndex_] = value;
        }
        break;
    case 0x6:
        if (value & 1) {
            inReset_ = true;
            resetDsp();
        } else if (inReset_) {
            inReset_ = false;
            reply(0xAA);
            replyReadyAt_ = now_ + kResetDelay;
        }
        break;
    case 0xC:
        if (!inReset_) command(value);
        break;
    default: break;
    }
}

void SoundBlaster::resetDsp() {
    // Ends any output, high-speed mode included; the mixer keeps its settings.
    xfer_ = Transfer{};
    replyHead_ = replyCount_ = 0;
    cmd_ = 0;
    paramsHave_ = paramsWanted_ = 0;
    speaker_ = false;
    irqPending_ = false;
    holdLeft_ = holdRight_ = 0;
}

void SoundBlaster::reply(uint8_t value) {
    if (replyCount_ == 16) return;
    replies_[(replyHead_ + replyCount_) % 16] = value;
    ++replyCount_;
}

void SoundBlaster::startTransfer(uint32_t length, bool autoInit, bool highSpeed) {
    xfer_ = Transfer{};
    xfer_.active = true;
    xfer_.autoInit = autoInit;
    xfer_.highSpeed = highSpeed;
    xfer_.start = now_;
    xfer_.blockLeft = length;
    leftNext_ = true;
    startDacClock();
    // The first byte is due now; take it at once so the count moves on the spot.
    advanceTo(now_);
}

void SoundBlaster::command(uint8_t value) {
    // In high-speed mode the DSP takes no commands: only a reset ends it.
    if (xfer_.active && xfer_.highSpeed) return;
    if (cmd_ == 0) {
        cmd_ = value;
        paramsWanted_ = parameterCount(value);
        paramsHave_ = 0;
    } else {
        params_[paramsHave_++] = value;
    }
    if (paramsHave_ < paramsWanted_) return;
    uint8_t c = cmd_;
    cmd_ = 0;
    uint32_t length = uint32_t{params_[0]} | (uint32_t{params_[1]} << 8);
    switch (c) {
    case 0x10: playByte(params_[0]); break;                  // direct output
    case 0x14: startTransfer(length + 1, false, false); break;  // single-cycle 8-bit
    case 0x1C: startTransfer(blockSize_, true, false); break;   // auto-init 8-bit
    case 0x40:
        timeConstant_ = params_[0];
        period_ = static_cast<Time>(256 - timeConstant_) * 1000;
        break;
    case 0x48: blockSize_ = length + 1; break;
    case 0x90: startTransfer(blockSize_, true, true); break;    // high-speed auto-init
    case 0x91: startTransfer(blockSize_, false, true); break;   // high-speed single-cycle
    case 0xD0: xfer_.paused = true; break;
    case 0xD4:
        if (xfer_.paused) {
            xfer_.paused = false;
            xfer_.start = now_;
            xfer_.startIndex = xfer_.index;
        }
        break;
    case 0xD1: speaker_ = true; break;
    case 0xD3: speaker_ = false; break;
    case 0xDA: xfer_.autoInit = false; break;  // end after the current block
    case 0xE0: reply(static_cast<uint8_t>(~params_[0])); replyReadyAt_ = now_; break;
    case 0xE1:
        reply(config_.dspMajor);
        reply(config_.dspMinor);
        replyReadyAt_ = now_;
        break;
    default: break;  // unknown commands are ignored
    }
}

}  // namespace host
