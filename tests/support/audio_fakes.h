// Small stand-ins for the sound hardware, for driving the audio drivers port
// by port: a DSP that answers reset and version, a GF1 register file with card
// memory, an 8237 whose count register reads from a script, and a recorder of
// every port access.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "audio/dma.h"
#include "audio/gus_driver.h"
#include "audio/sb_driver.h"
#include "audio/sound_device.h"
#include "host/machine/machine.h"
#include "pc/pc.h"

namespace audiotest {

// One port access as the machine saw it.
struct Access {
    uint16_t port;
    uint16_t value;
    bool write;
    int width;
    host::Time time;
    bool interruptsEnabled;
};

class PortRecorder {
public:
    explicit PortRecorder(host::Machine& m) : machine_(m) {
        m.setPortObserver([this](uint16_t port, uint16_t value, bool write, int width) {
            if (on) log.push_back({port, value, write, width, machine_.now(), pc::interruptsEnabled()});
        });
    }
    ~PortRecorder() { machine_.setPortObserver(nullptr); }

    std::vector<Access> writesTo(uint16_t first, uint16_t last) const {
        std::vector<Access> out;
        for (const Access& a : log)
            if (a.write && a.port >= first && a.port <= last) out.push_back(a);
        return out;
    }
    bool touched(uint16_t first, uint16_t last) const {
        for (const Access& a : log)
            if (a.port >= first && a.port <= last) return true;
        return false;
    }

    std::vector<Access> log;
    bool on = true;

private:
    host::Machine& machine_;
};

// Sound Blaster DSP and mixer: 0xAA after a reset pulse, two version bytes
// after 0xE1, every byte written to the command port kept.
class FakeDsp : public host::Device {
public:
    FakeDsp(uint16_t base, int major, int minor) : base_(base), major_(major), minor_(minor) {}

    uint8_t in8(uint16_t port) override {
        switch (port - base_) {
        case kSbDspStatus: return pending.empty() ? 0x00 : 0x80;
        case kSbDspRead: {
            if (pending.empty()) return 0xFF;
            uint8_t v = pending.front();
            pending.pop_front();
            return v;
        }
        case kSbMixerData: return mixer[mixerIndex];
        default: return 0xFF;
        }
    }
    void out8(uint16_t port, uint8_t value) override {
        switch (port - base_) {
        case kSbDspReset:
            if (value == 1) resetHigh_ = true;
            if (value == 0 && resetHigh_) {
                resetHigh_ = false;
                pending.assign(1, 0xAA);
            }
            break;
        case kSbDspWrite:
            commands.push_back(value);
            if (value == 0xE1 && answersVersion) {
                pending.push_back(static_cast<uint8_t>(major_));
                pending.push_back(static_cast<uint8_t>(minor_));
            }
            break;
        case kSbMixerIndex: mixerIndex = value; break;
        case kSbMixerData: mixer[mixerIndex] = value; break;
        default: break;
        }
    }

    std::deque<uint8_t> pending;
    std::vector<uint8_t> commands;
    uint8_t mixerIndex = 0;
    uint8_t mixer[256] = {};
    bool answersVersion = true;

private:
    uint16_t base_;
    int major_, minor_;
    bool resetHigh_ = false;
};

// GF1 register file: voice and global registers, card memory through 0x43/0x44
// and base + 0x107, voice 0's current address answered from `samplePosition`.
class FakeGf1 : public host::Device {
public:
    struct RegWrite {
        int voice;
        uint8_t reg;
        uint16_t value;
        int width;     // 8 or 16
        bool lowPort;  // written at base + 0x104
    };

    explicit FakeGf1(uint16_t base) : dram(1 << 20, 0), base_(base) {}

    uint8_t in8(uint16_t port) override {
        switch (port - base_) {
        case kGusDramData: return dram[dramAddress()];
        case kGusDataHigh: return static_cast<uint8_t>(readRegister() & 0xFF);
        default: return 0xFF;
        }
    }
    uint16_t in16(uint16_t port) override {
        if (port - base_ == kGusDataLow) return readRegister();
        return host::Device::in16(port);
    }
    void out8(uint16_t port, uint8_t value) override {
        switch (port - base_) {
        case kGusVoiceSelect: voice = value & 31; break;
        case kGusRegisterSelect: reg = value; break;
        case kGusDataLow: store(value, 8, true); break;
        case kGusDataHigh: store(value, 8, false); break;
        case kGusDramData: dram[dramAddress()] = value; break;
        case kGusMixControl:
        case kGusIrqDmaLatch:
        case kGusRegisterControl: boardWrites.push_back({port - base_, value}); break;
        default: break;
        }
    }
    void out16(uint16_t port, uint16_t value) override {
        if (port - base_ == kGusDataLow) {
            store(value, 16, true);
            return;
        }
        host::Device::out16(port, value);
    }

    void mapAll(host::Machine& m) {
        m.mapPorts(base_, static_cast<uint16_t>(base_ + 0xF), this);
        m.mapPorts(static_cast<uint16_t>(base_ + 0x100), static_cast<uint16_t>(base_ + 0x10F), this);
    }
    void setSample(uint32_t sample) {
        currentHigh = gusAddressHigh(sample);
        currentLow = gusAddressLow(sample);
    }
    // The last value written to `r` of voice `v` (voice registers) or of the
    // chip (registers 0x40 and up); -1 when never written.
    int lastWrite(int v, uint8_t r) const {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            if (it->reg == r && (r >= 0x40 || it->voice == v)) return it->value;
        return -1;
    }

    std::vector<uint8_t> dram;
    std::vector<RegWrite> writes;
    std::vector<std::pair<int, uint8_t>> boardWrites;  // offset, value
    int voice = 0;
    uint8_t reg = 0;
    uint16_t currentHigh = 0, currentLow = 0;
    std::deque<uint16_t> highReads;  // successive reads of 0x8A before `currentHigh`
    uint16_t dramLow = 0;
    uint8_t dramHigh = 0;

private:
    uint32_t dramAddress() const { return (static_cast<uint32_t>(dramHigh & 0x0F) << 16) | dramLow; }
    uint16_t readRegister() {
        if (reg == 0x8A && !highReads.empty()) {
            const uint16_t v = highReads.front();
            highReads.pop_front();
            return v;
        }
        if (reg == 0x8A) return currentHigh;
        if (reg == 0x8B) return currentLow;
        return 0;
    }
    void store(uint16_t value, int width, bool lowPort) {
        // DRAM address writes are not logged: the probe makes 128 K of them.
        if (reg == 0x43 && lowPort) {
            dramLow = width == 16 ? value : static_cast<uint16_t>((dramLow & 0xFF00) | value);
            return;
        }
        if (reg == 0x44 && !lowPort) {
            dramHigh = static_cast<uint8_t>(value);
            return;
        }
        writes.push_back({voice, reg, value, width, lowPort});
    }

    uint16_t base_;
};

// 8237 count registers of both controllers: each read through the flip-flop
// takes the next value of `counts` at its low byte (the last value repeats).
class FakeDmaCount : public host::Device {
public:
    void attach(host::Machine& m) {
        m.mapPorts(0x00, 0x0F, this);
        m.mapPorts(0xC0, 0xDF, this);
    }
    uint8_t in8(uint16_t port) override {
        const bool high = port >= 0xC0;
        bool& flip = high ? flipHigh_ : flipLow_;
        if (!flip) {
            latched_ = counts.empty() ? 0xFFFF : counts.front();
            if (counts.size() > 1) counts.pop_front();
            flip = true;
            ++reads;
            return static_cast<uint8_t>(latched_ & 0xFF);
        }
        flip = false;
        return static_cast<uint8_t>(latched_ >> 8);
    }
    void out8(uint16_t port, uint8_t value) override {
        (void)value;
        if (port == 0x0C) flipLow_ = false;
        if (port == 0xD8) flipHigh_ = false;
    }

    std::deque<uint16_t> counts;
    int reads = 0;

private:
    bool flipLow_ = false, flipHigh_ = false;
    uint16_t latched_ = 0;
};

// Sets an environment variable for the lifetime of the object (nullptr:
// unset) and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            ::setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

// Module state of the drivers back to power-on, and the sound device dropped.
inline void resetAudioState() {
    SoundDevice::forget();
    dmaForget();
    sbForget();
    gusForget();
}

// Deterministic IMA ADPCM bytes: headers with in-range predictors and step
// indices, codes from a small generator.
inline std::vector<uint8_t> adpcmBytes(size_t size, uint32_t seed, bool stereo) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(next());
    const size_t headerBytes = stereo ? 8 : 4;
    for (size_t b = 0; b + headerBytes <= size; b += kAdpcmBlockBytes)
        for (size_t h = 0; h < headerBytes; h += 4) out[b + h + 2] = static_cast<uint8_t>(next() % 89);
    return out;
}

}  // namespace audiotest
