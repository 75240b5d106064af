#include "host/devices/gf1.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>

namespace host {

namespace {
constexpr uint32_t kAddressMask = 0x1FFFFFFF;  // 20.9 bits

// Q16 gain of each 12-bit volume: 6 dB per 256 steps below 4095, 0 silent.
const std::array<int64_t, 4096>& volumeTable() {
    static const std::array<int64_t, 4096> table = [] {
        std::array<int64_t, 4096> t{};
        for (int v = 1; v < 4096; ++v) t[v] = std::llround(65536.0 * std::exp2((v - 4095) / 256.0));
        return t;
    }();
    return table;
}

// Q16 balance of each pan position for the left side; the right side of
// position p is the left side of 15 - p mirrored about 7.
int64_t panLeft(int p) { return p <= 7 ? 65536 : (15 - p) * 65536 / 8; }
int64_t panRight(int p) { return p >= 7 ? 65536 : p * 65536 / 7; }

int64_t ticksAt(Time t) {
    int64_t q = t / kNsPerSecond, r = t % kNsPerSecond;
    return q * Gf1::kTicksPerSecond + r * Gf1::kTicksPerSecond / kNsPerSecond;
}
}  // namespace

Gf1::Gf1(Dma8237& dma, const Gf1Config& config) : dma_(dma), config_(config), memory_(kMemorySize) {
    for (Voice& v : voices_) updateGain(v);
}

Gf1& Gf1::install(Machine& machine, Dma8237& dma, const Gf1Config& config) {
    Gf1& g = machine.attach(std::make_unique<Gf1>(dma, config));
    uint16_t b = config.base;
    machine.mapPorts(b, static_cast<uint16_t>(b + 0xF), &g);
    machine.mapPorts(static_cast<uint16_t>(b + 0x102), static_cast<uint16_t>(b + 0x107), &g);
    g.now_ = machine.now();
    g.nextTick_ = ticksAt(g.now_);
    return g;
}

int Gf1::activeVoices() const { return std::max(14, (activeReg_ & 0x1F) + 1); }

// --- time -------------------------------------------------------------------------

Time Gf1::uploadTime(uint64_t n) const {
    // 650 000 units a second at the fastest rate.
    return upload_.start + static_cast<Time>(n - upload_.startIndex) * upload_.rateDivisor * 20000 / 13;
}

// The first nanosecond at which ticksAt() reaches `tick`.
Time Gf1::tickTime(int64_t tick) {
    const __int128 ns = static_cast<__int128>(tick) * kNsPerSecond;
    return static_cast<Time>((ns + kTicksPerSecond - 1) / kTicksPerSecond);
}

void Gf1::advanceTo(Time now) {
    if (now < now_) return;
    now_ = now;
    // Every port access advances every device: most of the time nothing is
    // due yet.  A stalled upload waits on the 8237, which this cannot see.
    if (now < quietUntil_ && !(upload_.active && upload_.stalled)) return;
    if (upload_.active && upload_.stalled && dma_.ready(config_.dmaChannel)) {
        Time stalledAt = uploadTime(upload_.index);
        upload_.stalled = false;
        upload_.start = std::max(stalledAt, dma_.readySince(config_.dmaChannel));
        upload_.startIndex = upload_.index;
    }
    int64_t nowTick = ticksAt(now);
    for (;;) {
        bool chipDue = nextTick_ <= nowTick;
        bool dmaDue = upload_.active && !upload_.stalled && uploadTime(upload_.index) <= now;
        if (dmaDue && (!chipDue || ticksAt(uploadTime(upload_.index)) <= nextTick_)) {
            uploadOne();
        } else if (chipDue) {
            chipSample();
        } else {
            break;
        }
    }
    emitOutputsThrough(nowTick);
    Time next = std::min(tickTime(nextTick_), tickTime(out_.produced() * 14));
    if (upload_.active && !upload_.stalled) next = std::min(next, uploadTime(upload_.index));
    quietUntil_ = next;
}

void Gf1::emitOutputsThrough(int64_t tick) {
    // Output sample k of the machine lies on tick 14 k and takes the latest
    // chip sample at or before it.
    if (dac_.clocked()) return;
    while (out_.produced() * 14 <= tick) out_.push(holdLeft_, holdRight_);
}

void Gf1::chipSample() {
    emitOutputsThrough(nextTick_ - 1);
    int n = activeVoices();
    // Away from 44 100 Hz the chip's samples are band-limited on their way out.
    if (n != 14 && (!dac_.clocked() || n != dacVoices_)) {
        dac_.startClock(tickTime(nextTick_), static_cast<uint64_t>(n) * 1'000'000'000ull, kTicksPerSecond, holdLeft_,
                        holdRight_);
        dacVoices_ = n;
    } else if (n == 14 && dac_.clocked()) {
        dac_.stopClock(tickTime(nextTick_));
    }
    bool running = (reset_ & 1) != 0;
    int64_t left = 0, right = 0;
    bool anyVoice = false;
    if (busyStale_) {
        // Only a register write starts a voice or a ramp.
        busyVoices_ = 0;
        for (int i = 0; i < kVoices; ++i)
            if (!(voices_[i].rampControl & 3) || !(voices_[i].control & 3)) busyVoices_ |= 1u << i;
        busyStale_ = false;
    }
    if (running) {
        const uint32_t inRange = n >= 32 ? ~0u : (1u << n) - 1;
        for (uint32_t m = busyVoices_ & inRange; m; m &= m - 1) {
            Voice& v = voices_[std::countr_zero(m)];
            if (!(v.rampControl & 3)) {
                anyVoice = true;
                stepRamp(v);
            }
            if (v.control & 3) continue;
            anyVoice = true;
            int64_t s = fetch(v);
            left += s * v.gainLeft;
            right += s * v.gainRight;
            advanceVoice(v);
        }
    }
    bool dac = (reset_ & 2) != 0;
    holdLeft_ = dac ? static_cast<int32_t>(left >> 32) : 0;
    holdRight_ = dac ? static_cast<int32_t>(right >> 32) : 0;
    if (dac_.clocked()) dac_.frame(holdLeft_, holdRight_);
    if (!anyVoice && !dac_.clocked()) {
        // Silent until the next register write: skip the chip samples up to now.
        int64_t nowTick = ticksAt(now_);
        if (nowTick > nextTick_) nextTick_ += (nowTick - nextTick_) / n * n;
    }
    nextTick_ += n;
}

void Gf1::stepRamp(Voice& v) {
    // Rate bits 6-7: one step every 1, 8, 64 or 512 chip samples; bits 0-5:
    // the step in 12-bit volume units.  The bounds are bits 4-11 of the volume.
    if (++v.rampCounter < (1 << (3 * (v.rampRate >> 6)))) return;
    v.rampCounter = 0;
    int step = v.rampRate & 0x3F;
    int vol = v.volume >> 4;
    int low = v.rampStart << 4, high = v.rampEnd << 4;
    bool loop = (v.rampControl & 8) != 0, bidi = (v.rampControl & 16) != 0;
    bool reached = false;
    if (!(v.rampControl & 64)) {
        vol += step;
        if (vol >= high) {
            reached = true;
            if (loop && bidi) {
                vol = high;
                v.rampControl |= 64;
            } else if (loop) {
                vol = low;
            } else {
                vol = high;
                v.rampControl |= 1;
            }
        }
    } else {
        vol -= step;
        if (vol <= low) {
            reached = true;
            if (loop && bidi) {
                vol = low;
                v.rampControl &= static_cast<uint8_t>(~64);
            } else if (loop) {
                vol = high;
            } else {
                vol = low;
                v.rampControl |= 1;
            }
        }
    }
    if (reached && (v.rampControl & 32)) v.rampControl |= 128;
    v.volume = static_cast<uint16_t>(std::clamp(vol, 0, 4095) << 4);
    updateGain(v);
}

int32_t Gf1::fetch(const Voice& v) const {
    uint32_t a = v.pos >> 9;
    int32_t frac = static_cast<int32_t>(v.pos & 0x1FF);
    int32_t s0, s1;
    if (v.control & 4) {
        uint32_t b0 = sample16Byte(a), b1 = sample16Byte((a + 1) & 0xFFFFF);
        s0 = static_cast<int16_t>(memory_[b0] | (memory_[b0 + 1] << 8));
        s1 = static_cast<int16_t>(memory_[b1] | (memory_[b1 + 1] << 8));
    } else {
        s0 = static_cast<int8_t>(memory_[a]) * 256;
        s1 = static_cast<int8_t>(memory_[(a + 1) & 0xFFFFF]) * 256;
    }
    return s0 + ((s1 - s0) * frac >> 9);
}

void Gf1::advanceVoice(Voice& v) {
    int64_t step = v.fc >> 1;  // fc / 1024 samples = fc / 2 in units of 1/512
    int64_t pos = v.pos;
    int64_t start = v.loopStart, end = v.loopEnd;
    bool looping = (v.control & 8) != 0, bidi = (v.control & 16) != 0;
    bool reachedEnd = false;
    if (!(v.control & 64)) {
        pos += step;
        if (pos >= end) {
            reachedEnd = true;
            if (looping && bidi) {
                pos = end - (pos - end);
                v.control |= 64;
            } else if (looping) {
                pos = end > start ? start + (pos - end) % (end - start) : start;
            } else {
                pos = end;
                v.control |= 1;
            }
        }
    } else {
        pos -= step;
        if (pos <= start) {
            reachedEnd = true;
            if (looping && bidi) {
                pos = start + (start - pos);
                v.control &= static_cast<uint8_t>(~64);
            } else if (looping) {
                pos = end > start ? end - (start - pos) % (end - start) : end;
            } else {
                pos = start;
                v.control |= 1;
            }
        }
    }
    if (reachedEnd && (v.control & 32)) v.control |= 128;
    v.pos = static_cast<uint32_t>(pos) & kAddressMask;
}

// --- DMA upload -----------------------------------------------------------------------

void Gf1::startUpload() {
    upload_ = Upload{};
    upload_.active = true;
    upload_.start = now_;
    upload_.rateDivisor = ((dmaControl_ >> 3) & 3) + 1;
    uint32_t a = uint32_t{dmaAddress_} << 4;
    // With a 16-bit channel the address is given as for a 16-bit voice.
    upload_.cardAddress = (dmaControl_ & 4) ? sample16Byte(a) : a;
}

void Gf1::uploadOne() {
    int ch = config_.dmaChannel;
    if (!dma_.ready(ch)) {
        upload_.stalled = true;  // the card waits for the channel
        return;
    }
    int width = ch >= 4 ? 2 : 1;
    bool toCard = !(dmaControl_ & 2);
    bool tc = false;
    uint32_t a = upload_.cardAddress;
    if (toCard) {
        int unit = dma_.transferToDevice(ch, &tc);
        for (int i = 0; i < width; ++i) {
            uint8_t b = static_cast<uint8_t>(unit >> (8 * i));
            uint32_t at = (a + static_cast<uint32_t>(i)) & (kMemorySize - 1);
            // Sign conversion flips the top bit of every sample: every byte of
            // 8-bit data, the high (odd) byte of 16-bit data.
            if ((dmaControl_ & 0x80) && (!(dmaControl_ & 0x40) || (at & 1))) b ^= 0x80;
            memory_[at] = b;
        }
    } else {
        uint16_t unit = memory_[a & (kMemorySize - 1)];
        if (width == 2) unit = static_cast<uint16_t>(unit | (memory_[(a + 1) & (kMemorySize - 1)] << 8));
        dma_.transferFromDevice(ch, unit, &tc);
    }
    upload_.cardAddress = (a + static_cast<uint32_t>(width)) & (kMemorySize - 1);
    ++upload_.index;
    if (tc) {
        upload_.active = false;
        dmaControl_ &= static_cast<uint8_t>(~1);
        dmaIrq_ = true;
    }
}

// --- registers -------------------------------------------------------------------------

bool Gf1::isByteRegister(uint8_t reg) const {
    uint8_t r = reg & 0x7F;
    if (r < 0x10) return r == 0x00 || (r >= 0x06 && r <= 0x08) || r >= 0x0C;
    return !(r == 0x42 || r == 0x43);
}

void Gf1::updateGain(Voice& v) {
    int64_t g = volumeTable()[v.volume >> 4];
    v.gainLeft = g * panLeft(v.pan & 15);
    v.gainRight = g * panRight(v.pan & 15);
}

uint16_t Gf1::wordRegister(uint8_t reg) {
    // The value a word register holds, read through its read number.
    return readRegister(reg < 0x40 ? static_cast<uint8_t>(reg | 0x80) : reg);
}

uint16_t Gf1::readRegister(uint8_t reg) {
    Voice& v = voices_[voiceSelect_];
    switch (reg) {
    case 0x80: return v.control;  // voice control: bit 0 stopped, 1 stop, 2 16-bit, 3 loop, 5 IRQ enable, 7 IRQ pending
    case 0x81: return v.fc;  // frequency control: fc / 1024 samples per output sample
    case 0x82: return static_cast<uint16_t>((v.loopStart >> 16) & 0x1FFF);  // loop start, high: address bits 7-19
    case 0x83: return static_cast<uint16_t>(v.loopStart & 0xFFFF);  // loop start, low: bits 0-6 and the fraction
    case 0x84: return static_cast<uint16_t>((v.loopEnd >> 16) & 0x1FFF);  // loop end, high
    case 0x85: return static_cast<uint16_t>(v.loopEnd & 0xFFFF);  // loop end, low
    case 0x86: return v.rampRate;  // volume ramp rate
    case 0x87: return v.rampStart;  // volume ramp start (volume bits 4-11)
    case 0x88: return v.rampEnd;  // volume ramp end
    case 0x89: return v.volume;  // current volume, 12 bits in bits 4-15
    case 0x8A: return static_cast<uint16_t>((v.pos >> 16) & 0x1FFF);  // current address, high
    case 0x8B: return static_cast<uint16_t>(v.pos & 0xFFFF);  // current address, low
    case 0x8C: return v.pan;  // pan position, 0 left to 15 right
    case 0x8D: return v.rampControl;  // volume ramp control: bits as in voice control, 6 downwards
    case 0x8E: return activeReg_;  // active voices - 1, bits 6-7 set
    case 0x8F: {  // interrupt source
        // Interrupt source: bits 0-4 the voice, bit 7 clear for a wavetable
        // and bit 6 clear for a volume ramp interrupt; reading clears them.
        // 0xE0 when none is pending.
        for (int i = 0; i < kVoices; ++i) {
            Voice& x = voices_[i];
            bool wave = x.control & 128, ramp = x.rampControl & 128;
            if (!wave && !ramp) continue;
            x.control &= 0x7F;
            x.rampControl &= 0x7F;
            return static_cast<uint16_t>(0x20 | (wave ? 0 : 0x80) | (ramp ? 0 : 0x40) | i);
        }
        return 0xE0;
    }
    case 0x41: {  // DMA control; bit 6 reads the terminal count once
        uint8_t r = static_cast<uint8_t>((dmaControl_ & ~0x40) | (dmaIrq_ ? 0x40 : 0));
        dmaIrq_ = false;
        return r;
    }
    case 0x42: return dmaAddress_;  // DMA start address, card address / 16
    case 0x43: return static_cast<uint16_t>(dramAddress_ & 0xFFFF);  // card-memory address, bits 0-15
    case 0x44: return static_cast<uint16_t>(dramAddress_ >> 16);  // card-memory address, bits 16-23
    case 0x45: return timerControl_;  // timer control
    case 0x49: return sampleControl_;  // sampling (record) control
    case 0x4C: return reset_;  // reset: bit 0 run, bit 1 DAC on
    default:
        if (reg >= 0x40 && reg < 0x60) return byteRegs_[reg - 0x40];
        return 0xFF;
    }
}

void Gf1::writeRegister(uint8_t reg, uint16_t value) {
    busyStale_ = true;
    Voice& v = voices_[voiceSelect_];
    uint8_t b = static_cast<uint8_t>(value);
    switch (reg) {
    // Voice control; bit 1 stops the voice at once.
    case 0x00: v.control = static_cast<uint8_t>(b & 0x7F); if (b & 2) v.control |= 1; break;
    case 0x01: v.fc = value; break;  // frequency control
    case 0x02: v.loopStart = (v.loopStart & 0xFFFF) | (uint32_t{value & 0x1FFFu} << 16); break;  // loop start, high
    case 0x03: v.loopStart = (v.loopStart & ~0xFFFFu) | value; break;  // loop start, low
    case 0x04: v.loopEnd = (v.loopEnd & 0xFFFF) | (uint32_t{value & 0x1FFFu} << 16); break;  // loop end, high
    case 0x05: v.loopEnd = (v.loopEnd & ~0xFFFFu) | value; break;  // loop end, low
    case 0x06: v.rampRate = b; break;  // ramp rate: bits 6-7 the pace, 0-5 the step
    case 0x07: v.rampStart = b; break;  // ramp start
    case 0x08: v.rampEnd = b; break;  // ramp end
    case 0x09: v.volume = value; updateGain(v); break;  // current volume
    case 0x0A: v.pos = (v.pos & 0xFFFF) | (uint32_t{value & 0x1FFFu} << 16); break;  // current address, high
    case 0x0B: v.pos = (v.pos & ~0xFFFFu) | value; break;  // current address, low
    case 0x0C: v.pan = b & 15; updateGain(v); break;  // pan position
    case 0x0D:  // volume ramp control; bit 1 stops the ramp
        v.rampControl = static_cast<uint8_t>(b & 0x7F);
        if (b & 2) v.rampControl |= 1;
        v.rampCounter = 0;
        break;
    case 0x0E: activeReg_ = b; break;  // active voices - 1 (14 to 32), sets the mix rate
    case 0x41:  // DMA control: bit 0 starts an upload into card memory
        dmaControl_ = b;
        if (!(b & 1)) {
            upload_.active = false;
        } else if (!upload_.active) {
            startUpload();
        }
        break;
    case 0x42: dmaAddress_ = value; break;  // DMA start address, card address / 16
    case 0x43: dramAddress_ = (dramAddress_ & 0xFF0000) | value; break;  // card-memory address, bits 0-15
    case 0x44: dramAddress_ = (dramAddress_ & 0xFFFF) | (uint32_t{b} << 16); break;  // card-memory address, bits 16-23
    case 0x45: timerControl_ = b; break;  // timer control (kept, no timers)
    case 0x49: sampleControl_ = b; break;  // sampling control (kept, no recording)
    case 0x4C:  // reset: 0 halts, 1 runs, 3 runs with the DAC
        if (!(b & 1)) {
            // Master reset: DMA, timers and pending interrupts stop.
            dmaControl_ = 0;
            dmaIrq_ = false;
            upload_.active = false;
            timerControl_ = sampleControl_ = 0;
            for (Voice& x : voices_) x.control &= 0x7F;
        }
        reset_ = b;
        break;
    default:
        if (reg >= 0x40 && reg < 0x60) byteRegs_[reg - 0x40] = b;
        break;
    }
}

// --- ports -------------------------------------------------------------------------------

uint8_t Gf1::in8(uint16_t port) {
    quietUntil_ = 0;  // a register may change what falls due
    int off = port - config_.base;
    switch (off) {
    case 0x006: return 0x00;  // interrupt status: nothing pending
    case 0x102: return voiceSelect_;  // voice select
    case 0x103: return registerSelect_;  // register select
    case 0x104: return static_cast<uint8_t>(readRegister(registerSelect_) & 0xFF);  // data, low byte
    case 0x105: {  // data, high byte or a byte register
        uint16_t r = readRegister(registerSelect_);
        return static_cast<uint8_t>(isByteRegister(registerSelect_) ? r : r >> 8);
    }
    case 0x107: return memory_[dramAddress_ & (kMemorySize - 1)];  // card-memory data at 43h/44h
    default: return 0xFF;
    }
}

uint16_t Gf1::in16(uint16_t port) {
    quietUntil_ = 0;  // a register may change what falls due
    if (port == config_.base + 0x104) return readRegister(registerSelect_);
    return Device::in16(port);
}

void Gf1::out8(uint16_t port, uint8_t value) {
    quietUntil_ = 0;  // a register may change what falls due
    int off = port - config_.base;
    switch (off) {
    case 0x000: mixControl_ = value; break;  // mix control
    case 0x00B: latch_ = value; break;  // IRQ / DMA control latch
    case 0x00F: registerControl_ = value; break;  // register control
    case 0x102: voiceSelect_ = value & 31; break;  // voice select
    case 0x103: registerSelect_ = value; break;  // register select
    case 0x104:  // data, low byte
        // A byte at the low data port reaches the low byte of a word register.
        if (!isByteRegister(registerSelect_)) {
            writeRegister(registerSelect_, static_cast<uint16_t>((wordRegister(registerSelect_) & 0xFF00) | value));
        }
        break;
    case 0x105:  // data, high byte or a byte register
        if (isByteRegister(registerSelect_)) {
            writeRegister(registerSelect_, value);
        } else {
            writeRegister(registerSelect_, static_cast<uint16_t>((wordRegister(registerSelect_) & 0x00FF) | (value << 8)));
        }
        break;
    case 0x107: memory_[dramAddress_ & (kMemorySize - 1)] = value; break;  // card-memory data at 43h/44h
    default: break;
    }
}

void Gf1::out16(uint16_t port, uint16_t value) {
    quietUntil_ = 0;  // a register may change what falls due
    if (port == config_.base + 0x104) {
        writeRegister(registerSelect_, value);
        return;
    }
    Device::out16(port, value);
}

void Gf1::renderAudio(int64_t first, size_t frames, int32_t* accum) {
    // The mixer asks only for sound before the machine's now; should this
    // card not have been advanced that far yet, it catches up first.
    int64_t last = first + static_cast<int64_t>(frames) - 1;
    if (frames > 0 && out_.produced() <= last) advanceTo(std::max(now_, outputSampleTime(last)));
    dac_.flush();
    out_.render(first, frames, accum);
}

}  // namespace host
