// Test support for the emulated sound hardware: a current machine with the
// 8237 pair and, on request, a Sound Blaster and a GF1 at their usual ports,
// a front end that keeps the mixed sound, and the register sequences a DOS
// program uses (written out here from the PC's port map, so a test drives
// the cards exactly as a program would).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/devices/dma8237.h"
#include "host/devices/gf1.h"
#include "host/machine/machine.h"
#include "host/devices/sound_blaster.h"
#include "pc/pc.h"

namespace cardrig {

// Keeps every mixed frame (interleaved left, right).
class SoundCapture : public host::FrontEnd {
public:
    void onAudio(const int16_t* stereo, size_t frames) override {
        samples.insert(samples.end(), stereo, stereo + frames * 2);
    }
    size_t frames() const { return samples.size() / 2; }
    int16_t left(size_t k) const { return samples[2 * k]; }
    int16_t right(size_t k) const { return samples[2 * k + 1]; }
    std::vector<int16_t> samples;
};

struct DmaPorts { uint16_t address, count, mask, mode, flipFlop, page; };
constexpr DmaPorts kDmaPorts[8] = {
    {0x00, 0x01, 0x0A, 0x0B, 0x0C, 0x87}, {0x02, 0x03, 0x0A, 0x0B, 0x0C, 0x83},
    {0x04, 0x05, 0x0A, 0x0B, 0x0C, 0x81}, {0x06, 0x07, 0x0A, 0x0B, 0x0C, 0x82},
    {0xC0, 0xC2, 0xD4, 0xD6, 0xD8, 0x8F}, {0xC4, 0xC6, 0xD4, 0xD6, 0xD8, 0x8B},
    {0xC8, 0xCA, 0xD4, 0xD6, 0xD8, 0x89}, {0xCC, 0xCE, 0xD4, 0xD6, 0xD8, 0x8A},
};

// Programs channel `ch` to move `length` bytes from physical `address` in
// `mode` (e.g. 0x48 single read, 0x58 with auto-init) and unmasks it.
inline void programDma(int ch, uint32_t address, uint32_t length, uint8_t mode) {
    const DmaPorts& p = kDmaPorts[ch];
    bool word = ch >= 4;
    uint32_t count = (word ? (length + 1) >> 1 : length) - 1;
    uint32_t a = word ? address >> 1 : address;
    pc::outp(p.mask, static_cast<uint8_t>((ch & 3) | 4));
    pc::outp(p.mode, static_cast<uint8_t>((ch & 3) | mode));
    pc::outp(p.flipFlop, 0);
    pc::outp(p.address, static_cast<uint8_t>(a & 0xFF));
    pc::outp(p.address, static_cast<uint8_t>((a >> 8) & 0xFF));
    pc::outp(p.page, static_cast<uint8_t>((address >> 16) & 0xFF));
    pc::outp(p.flipFlop, 0);
    pc::outp(p.count, static_cast<uint8_t>(count & 0xFF));
    pc::outp(p.count, static_cast<uint8_t>((count >> 8) & 0xFF));
    pc::outp(p.mask, static_cast<uint8_t>(ch & 3));
}

// The channel's current count register, read through the flip-flop.
inline uint16_t readDmaCount(int ch) {
    const DmaPorts& p = kDmaPorts[ch];
    pc::outp(p.flipFlop, 0);
    uint16_t lo = pc::inp(p.count);
    uint16_t hi = pc::inp(p.count);
    return static_cast<uint16_t>(lo | (hi << 8));
}

class CardRig : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = std::make_unique<host::Machine>();
        machine_->makeCurrent();
        dma_ = &host::Dma8237::install(*machine_);
        machine_->setFrontEnd(&capture_);
    }

    host::SoundBlaster& addSoundBlaster(uint8_t major = 4, uint8_t minor = 5) {
        host::SoundBlasterConfig c;
        c.dspMajor = major;
        c.dspMinor = minor;
        sb_ = &host::SoundBlaster::install(*machine_, *dma_, c);
        return *sb_;
    }
    host::Gf1& addGf1(int dmaChannel = 3) {
        host::Gf1Config c;
        c.dmaChannel = dmaChannel;
        gf1_ = &host::Gf1::install(*machine_, *dma_, c);
        return *gf1_;
    }

    // --- GF1 register access as a program does it ---------------------------
    static constexpr uint16_t kGus = 0x240;
    void gusVoice(int v) { pc::outp(kGus + 0x102, static_cast<uint8_t>(v)); }
    void gusWord(uint8_t reg, uint16_t value) {
        pc::outp(kGus + 0x103, reg);
        pc::outpw(kGus + 0x104, value);
    }
    void gusByte(uint8_t reg, uint8_t value) {
        pc::outp(kGus + 0x103, reg);
        pc::outp(kGus + 0x105, value);
    }
    uint16_t gusReadWord(uint8_t reg) {
        pc::outp(kGus + 0x103, reg);
        return pc::inpw(kGus + 0x104);
    }
    uint8_t gusReadByte(uint8_t reg) {
        pc::outp(kGus + 0x103, reg);
        return pc::inp(kGus + 0x105);
    }
    void gusPoke(uint32_t address, uint8_t value) {
        gusWord(0x43, static_cast<uint16_t>(address & 0xFFFF));
        gusByte(0x44, static_cast<uint8_t>(address >> 16));
        pc::outp(kGus + 0x107, value);
    }
    uint8_t gusPeek(uint32_t address) {
        gusWord(0x43, static_cast<uint16_t>(address & 0xFFFF));
        gusByte(0x44, static_cast<uint8_t>(address >> 16));
        return pc::inp(kGus + 0x107);
    }
    // Voice address registers (20.9 fixed point given as samples and 512ths).
    void gusAddress(uint8_t highReg, uint32_t fixed) {
        gusWord(highReg, static_cast<uint16_t>((fixed >> 16) & 0x1FFF));
        gusWord(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>(fixed & 0xFFFF));
    }
    uint32_t gusReadAddress() {
        uint32_t high = gusReadWord(0x8A), low = gusReadWord(0x8B);
        return ((high & 0x1FFF) << 16) | low;
    }

    // --- Sound Blaster ---------------------------------------------------------
    static constexpr uint16_t kSb = 0x220;
    void dsp(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) pc::outp(kSb + 0xC, b);
    }
    // Reset as a program does: 1, wait, 0, then poll for the answer.
    uint8_t sbReset() {
        pc::outp(kSb + 0x6, 1);
        pc::delay(1);
        pc::outp(kSb + 0x6, 0);
        for (int i = 0; i < 65535; ++i)
            if (pc::inp(kSb + 0xE) & 0x80) return pc::inp(kSb + 0xA);
        return 0;
    }
    uint8_t sbRead() {
        for (int i = 0; i < 65535; ++i)
            if (pc::inp(kSb + 0xE) & 0x80) return pc::inp(kSb + 0xA);
        return 0;
    }

    host::Machine& machine() { return *machine_; }
    uint8_t* memory() { return machine_->conventional(); }

    std::unique_ptr<host::Machine> machine_;
    host::Dma8237* dma_ = nullptr;
    host::SoundBlaster* sb_ = nullptr;
    host::Gf1* gf1_ = nullptr;
    SoundCapture capture_;
};

}  // namespace cardrig
