// The emulated VGA: sequencer, CRT controller, graphics and attribute
// controllers, Miscellaneous Output, Input Status 1, the DAC, four 64 KB planes
// behind the 0xA0000 window, and the video BIOS mode set (modes 3 and 13h).
//
// The raster timing comes from the registers (dot clock from Miscellaneous
// Output, character width from the sequencer, totals, display end and retrace
// from the CRTC with its Overflow bits), so a program that reprograms the CRTC
// gets the refresh rate it asked for.  The display start is latched when the
// vertical retrace begins.  While a 256-colour unchained mode is on, every
// frame is scanned out through the DAC at the start of its active display and
// handed to the machine's front end.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/machine/machine.h"

namespace host {

class Vga : public Machine::VideoDevice {
public:
    Vga();

    // Attaches a new Vga to `machine` (which owns it), maps ports 0x3C0-0x3DF
    // and makes it the machine's video device.
    static Vga& install(Machine& machine);

    // --- Device ---
    void advanceTo(Time now) override;
    Time nextEvent() const override { return nextEventAt_; }
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    Time nextChange(uint16_t port, Time now) override;

    // --- VideoDevice ---
    void setMode(uint8_t mode) override;
    void cpuWrite(uint32_t offset, const uint8_t* data, size_t size) override;
    void cpuFill(uint32_t offset, uint8_t value, size_t size) override;

    // --- inspection (tests, front ends) ---
    static constexpr uint32_t kPlaneSize = 0x10000;
    const uint8_t* plane(int p) const { return planes_[p].data(); }
    // The start address in the CRTC registers now, and the one latched for
    // the frame being shown.
    uint32_t displayStart() const { return (uint32_t(crtc_[0x0C]) << 8) | crtc_[0x0D]; }
    uint32_t latchedStart() const { return latchedStart_; }
    // DAC entry as programmed (6 bits a component).
    std::array<uint8_t, 3> dacEntry(int index) const { return dac_[index]; }
    uint8_t pixelMask() const { return pixelMask_; }
    // The colour each pixel value shows as now: r | g << 8 | b << 16, 8 bits
    // each, through the pixel mask.
    const std::array<uint32_t, 256>& colours() const;
    uint8_t crtc(int index) const { return crtc_[index & 0x1F]; }
    uint8_t sequencer(int index) const { return seq_[index & 7]; }
    uint8_t miscOutput() const { return misc_; }
    // Frames per second as numerator / denominator (reduced).
    std::pair<uint64_t, uint64_t> refreshRate() const;
    // Scan lines per frame, the first line of vertical retrace and the first
    // line after it, and the number of displayed lines.
    int totalLines() const { return totalLines_; }
    int retraceStart() const { return retraceStart_; }
    int retraceEnd() const { return retraceEnd_; }
    int displayLines() const { return displayLines_; }
    // Whether the chained/unchained 256-colour graphics mode is on.
    bool unchained256() const;
    uint64_t framesEmitted() const { return framesEmitted_; }

    // Scan the picture at `start` through the DAC into `rgb`
    // (width * height * 3 bytes, plus one byte of slack), 320 x 240 in Mode X.
    void scanOut(uint32_t start, uint8_t* rgb) const;
    // The same picture as DAC indices, one byte a pixel (width * height);
    // colours() gives what each shows as.
    void scanIndices(uint32_t start, uint8_t* pixels) const;
    int frameWidth() const;
    int frameHeight() const;

private:
    void recomputeTiming();
    void restartRaster(Time now);
    Time lineTime(int64_t line) const;   // start of absolute line number `line`
    int64_t lineAt(Time t) const;        // absolute line number in progress at t
    uint8_t inputStatus1(Time t) const;
    void emitFrame(Time t);
    void setDac(int index, int component, uint8_t value);
    // A CPU write of [offset, offset + size) through the map mask: the
    // picture last scanned out is stale if it lands in it.
    void touched(uint32_t offset, size_t size);

    std::array<std::vector<uint8_t>, 4> planes_;
    uint8_t seqIndex_ = 0, crtcIndex_ = 0, gcIndex_ = 0, attrIndex_ = 0;
    bool attrFlipFlop_ = false;  // false: next 0x3C0 write is an index
    std::array<uint8_t, 8> seq_{};
    std::array<uint8_t, 0x20> crtc_{};
    std::array<uint8_t, 0x10> gc_{};
    std::array<uint8_t, 0x20> attr_{};
    uint8_t misc_ = 0;
    uint8_t mode_ = 3;

    std::array<std::array<uint8_t, 3>, 256> dac_{};
    uint8_t pixelMask_ = 0xFF;
    uint8_t dacWriteIndex_ = 0, dacReadIndex_ = 0;
    int dacWriteComponent_ = 0, dacReadComponent_ = 0;
    bool dacReading_ = false;
    // r | g << 8 | b << 16, 8 bits each, pixel mask applied; remade when stale.
    mutable std::array<uint32_t, 256> rgbOf_{};
    mutable bool rgbStale_ = true;

    // Raster: absolute line numbers count from `epoch_`.
    Time epoch_ = 0;
    int64_t dotsPerLine_ = 800;
    int64_t dotClockHz_ = 25'175'000;
    int totalLines_ = 449, displayLines_ = 400, retraceStart_ = 412, retraceEnd_ = 414;
    int64_t nextLatchLine_ = 0;   // absolute line of the next retrace start
    int64_t nextFrameLine_ = 0;   // absolute line of the next frame start
    Time nextEventAt_ = 0;        // time of the earlier of the two
    Time now_ = 0;
    uint32_t latchedStart_ = 0;

    bool wasUnchained_ = false;
    uint64_t frameNumber_ = 0;
    uint64_t framesEmitted_ = 0;
    std::vector<uint8_t> rgb_;
    // The picture in rgb_: where it was scanned from, and whether anything
    // it shows has changed since (memory in it, colours, registers).
    uint32_t scannedStart_ = 0;
    uint32_t scannedSpan_ = 0;     // plane bytes from scannedStart_ the picture covers
    bool pictureStale_ = true;
    uint64_t pictureId_ = 0;
};

}  // namespace host
