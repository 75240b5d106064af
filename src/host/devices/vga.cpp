#include "host/devices/vga.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace host {

namespace {

// Register files the video BIOS loads for the two modes the show uses.
struct ModeRegisters {
    uint8_t misc;
    uint8_t seq[5];
    uint8_t crtc[25];
    uint8_t gc[9];
    uint8_t attrMode;  // attribute controller 10h
};

constexpr ModeRegisters kMode3 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    0x0C,
};

constexpr ModeRegisters kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    0x41,
};

// The sixteen colours the BIOS loads first (6-bit components).
constexpr uint8_t kEgaColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},  {0, 42, 0},  {0, 42, 42},  {42, 0, 0},  {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// Crystal selected by Miscellaneous Output bits 2-3.
constexpr int64_t kClock25 = 25'175'000;
constexpr int64_t kClock28 = 28'322'000;

constexpr uint16_t kInputStatus1 = 0x3DA;

inline uint8_t scale6(uint8_t c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }

}  // namespace

Vga::Vga() {
    for (auto& p : planes_) p.assign(kPlaneSize, 0);
    setMode(3);
}

Vga& Vga::install(Machine& machine) {
    Vga& vga = machine.attach(std::make_unique<Vga>());
    machine.mapPorts(0x3C0, 0x3DF, &vga);
    machine.setVideo(&vga);
    vga.now_ = machine.now();
    vga.restartRaster(vga.now_);
    return vga;
}

// --- mode set -------------------------------------------------------------------

void Vga::setMode(uint8_t mode) {
    const bool clear = !(mode & 0x80);
    mode &= 0x7F;
    const ModeRegisters* r = mode == 0x13 ? &kMode13 : mode == 3 ? &kMode3 : nullptr;
    if (!r) return;  // a mode this BIOS does not offer: nothing changes
    mode_ = mode;
    misc_ = r->misc;
    seq_.fill(0);
    std::copy(std::begin(r->seq), std::end(r->seq), seq_.begin());
    crtc_.fill(0);
    std::copy(std::begin(r->crtc), std::end(r->crtc), crtc_.begin());
    gc_.fill(0);
    std::copy(std::begin(r->gc), std::end(r->gc), gc_.begin());
    attr_.fill(0);
    for (int i = 0; i < 16; ++i) attr_[i] = static_cast<uint8_t>(i);
    attr_[0x10] = r->attrMode;
    attr_[0x12] = 0x0F;
    attrFlipFlop_ = false;

    for (auto& e : dac_) e = {0, 0, 0};
    for (int i = 0; i < 16; ++i) dac_[i] = {kEgaColours[i][0], kEgaColours[i][1], kEgaColours[i][2]};
    pixelMask_ = 0xFF;
    dacWriteIndex_ = dacReadIndex_ = 0;
    dacWriteComponent_ = dacReadComponent_ = 0;
    dacReading_ = false;
    rgbStale_ = true;
    pictureStale_ = true;

    if (clear && mode == 0x13) {
        // The BIOS clears the 64 KB window through chain-4: plane a & 3,
        // offset a & ~3, so only every fourth byte of each plane.
        for (uint32_t a = 0; a < kPlaneSize; ++a) planes_[a & 3][a & ~3u] = 0;
    }
    wasUnchained_ = unchained256();
    recomputeTiming();
    restartRaster(now_);
}

bool Vga::unchained256() const {
    return (attr_[0x10] & 0x40) && (gc_[6] & 0x01) && !(seq_[4] & 0x08);
}

// --- timing -----------------------------------------------------------------------

void Vga::recomputeTiming() {
    const int clockSelect = (misc_ >> 2) & 3;
    int64_t clock = clockSelect == 1 ? kClock28 : kClock25;
    if (seq_[1] & 0x08) clock /= 2;  // dot clock divided by two
    const int charWidth = (seq_[1] & 0x01) ? 8 : 9;
    const int64_t dots = static_cast<int64_t>(crtc_[0x00] + 5) * charWidth;

    const uint8_t ovf = crtc_[0x07];
    const int total = crtc_[0x06] | ((ovf & 0x01) << 8) | ((ovf & 0x20) << 4);
    const int displayEnd = crtc_[0x12] | ((ovf & 0x02) << 7) | ((ovf & 0x40) << 3);
    const int vrs = crtc_[0x10] | ((ovf & 0x04) << 6) | ((ovf & 0x80) << 2);
    // The retrace ends when the line counter's low four bits reach the
    // register's low four bits: 1 to 16 lines after it started.
    int length = ((crtc_[0x11] & 0x0F) - vrs) & 0x0F;
    if (length == 0) length = 16;

    const int totalLines = std::max(total + 2, 2);  // the register holds total - 2
    const int displayLines = displayEnd + 1;
    const int retraceEnd = vrs + length;
    if (clock == dotClockHz_ && dots == dotsPerLine_ && totalLines == totalLines_ &&
        displayLines == displayLines_ && vrs == retraceStart_ && retraceEnd == retraceEnd_)
        return;
    dotClockHz_ = clock;
    dotsPerLine_ = dots;
    totalLines_ = totalLines;
    displayLines_ = displayLines;
    retraceStart_ = vrs;
    retraceEnd_ = retraceEnd;
    restartRaster(now_);
}

// A change of timing restarts the raster at the top of a frame; the frame it
// interrupts is not shown.
void Vga::restartRaster(Time now) {
    epoch_ = now;
    nextFrameLine_ = totalLines_;
    nextLatchLine_ = retraceStart_ < totalLines_ ? retraceStart_ : INT64_MAX;
    nextEventAt_ = std::min(lineTime(nextLatchLine_), lineTime(nextFrameLine_));
    if (machine) machine->wake();
}

std::pair<uint64_t, uint64_t> Vga::refreshRate() const {
    uint64_t num = static_cast<uint64_t>(dotClockHz_);
    uint64_t den = static_cast<uint64_t>(dotsPerLine_) * static_cast<uint64_t>(totalLines_);
    const uint64_t g = std::gcd(num, den);
    return {num / g, den / g};
}

// The first nanosecond at or after the start of absolute line `line`.
Time Vga::lineTime(int64_t line) const {
    if (line == INT64_MAX) return kNever;
    const __int128 num = static_cast<__int128>(line) * dotsPerLine_ * kNsPerSecond;
    return epoch_ + static_cast<Time>((num + dotClockHz_ - 1) / dotClockHz_);
}

int64_t Vga::lineAt(Time t) const {
    if (t <= epoch_) return 0;
    const __int128 num = static_cast<__int128>(t - epoch_) * dotClockHz_;
    return static_cast<int64_t>(num / (static_cast<__int128>(dotsPerLine_) * kNsPerSecond));
}

uint8_t Vga::inputStatus1(Time t) const {
    const int line = static_cast<int>(lineAt(t) % totalLines_);
    uint8_t v = 0;
    // Display disabled outside the displayed lines.  The per-line horizontal
    // blanking is not modelled: nothing polls it, and a poll wait would have
    // to stop twice on every scan line.
    if (line >= displayLines_) v |= 0x01;
    const bool retrace = (line >= retraceStart_ && line < retraceEnd_) ||
                         (retraceEnd_ > totalLines_ && line < retraceEnd_ - totalLines_);
    if (retrace) v |= 0x08;
    return v;
}

Time Vga::nextChange(uint16_t port, Time now) {
    if (port != kInputStatus1) return kNever;
    const int64_t n = lineAt(now);
    const int64_t frameBase = n - n % totalLines_;
    const int boundaries[] = {0, displayLines_, retraceStart_, retraceEnd_ % totalLines_};
    int64_t next = INT64_MAX;
    for (int b : boundaries) {
        if (b >= totalLines_) continue;
        int64_t m = frameBase + b;
        if (m <= n) m += totalLines_;
        next = std::min(next, m);
    }
    return lineTime(next);
}

void Vga::advanceTo(Time now) {
    if (now < now_) return;
    now_ = now;
    if (now < nextEventAt_) return;  // the common case: nothing due
    for (;;) {
        const Time latchAt = lineTime(nextLatchLine_);
        const Time frameAt = lineTime(nextFrameLine_);
        if (std::min(latchAt, frameAt) > now) break;
        if (latchAt <= frameAt) {
            latchedStart_ = displayStart();
            nextLatchLine_ += totalLines_;
        } else {
            emitFrame(frameAt);
            nextFrameLine_ += totalLines_;
        }
    }
    nextEventAt_ = std::min(lineTime(nextLatchLine_), lineTime(nextFrameLine_));
}

// --- frames -------------------------------------------------------------------------

int Vga::frameWidth() const {
    // Each 256-colour pixel takes two dots of the displayed characters.
    const int chars = crtc_[0x01] + 1;
    return std::clamp(chars * 8 / 2, 4, 1024) & ~3;
}

int Vga::frameHeight() const {
    int rowLines = (crtc_[0x09] & 0x1F) + 1;
    if (crtc_[0x09] & 0x80) rowLines *= 2;  // double scan
    return std::clamp(displayLines_ / rowLines, 1, 1024);
}

void Vga::scanOut(uint32_t start, uint8_t* rgb) const {
    const int width = frameWidth(), height = frameHeight();
    const uint32_t pitch = static_cast<uint32_t>(crtc_[0x13]) * 2;  // bytes a line, byte mode
    const uint8_t* p0 = planes_[0].data();
    const uint8_t* p1 = planes_[1].data();
    const uint8_t* p2 = planes_[2].data();
    const uint8_t* p3 = planes_[3].data();
    const uint32_t* lut = colours().data();
    uint8_t* out = rgb;
    // Four bytes are stored per pixel and the pointer moves by three: the
    // buffer has one byte of slack at its end.
    auto put = [&out](uint32_t c) {
        std::memcpy(out, &c, 4);
        out += 3;
    };
    for (int y = 0; y < height; ++y) {
        uint32_t offset = start + static_cast<uint32_t>(y) * pitch;
        for (int x = 0; x < width; x += 4, ++offset) {
            const uint32_t o = offset & (kPlaneSize - 1);
            put(lut[p0[o]]);
            put(lut[p1[o]]);
            put(lut[p2[o]]);
            put(lut[p3[o]]);
        }
    }
}

void Vga::scanIndices(uint32_t start, uint8_t* pixels) const {
    const int width = frameWidth(), height = frameHeight();
    const uint32_t pitch = static_cast<uint32_t>(crtc_[0x13]) * 2;
    uint8_t* out = pixels;
    for (int y = 0; y < height; ++y) {
        uint32_t offset = start + static_cast<uint32_t>(y) * pitch;
        for (int x = 0; x < width; x += 4, ++offset) {
            const uint32_t o = offset & (kPlaneSize - 1);
            *out++ = planes_[0][o];
            *out++ = planes_[1][o];
            *out++ = planes_[2][o];
            *out++ = planes_[3][o];
        }
    }
}

void Vga::emitFrame(Time t) {
    if (!unchained256()) return;
    VideoFrame frame;
    frame.number = frameNumber_++;
    frame.time = t;
    frame.width = frameWidth();
    frame.height = frameHeight();
    if (machine) {
        if (const pc::StepReport* step = machine->stepForPage(latchedStart_)) {
            frame.hasStep = true;
            frame.step = *step;
        }
        // Headless, a trace or every Nth frame: most frames need no picture.
        if (machine->wantsPicture(frame)) {
            // Most frames show the picture the one before did: scanned once.
            const size_t bytes = static_cast<size_t>(frame.width) * frame.height * 3 + 1;
            if (pictureStale_ || latchedStart_ != scannedStart_ || rgb_.size() != bytes) {
                rgb_.resize(bytes);
                scanOut(latchedStart_, rgb_.data());
                scannedStart_ = latchedStart_;
                scannedSpan_ = static_cast<uint32_t>(crtc_[0x13]) * 2 * static_cast<uint32_t>(frame.height);
                pictureStale_ = false;
                ++pictureId_;
            }
            frame.rgb = rgb_.data();
            frame.pictureId = pictureId_;
        }
    }
    ++framesEmitted_;
    if (machine) machine->emitFrame(frame);
}

// --- CPU window -------------------------------------------------------------------------

void Vga::touched(uint32_t offset, size_t size) {
    if (seq_[4] & 0x08) {  // chain-4: addresses spread over the planes; assume on screen
        pictureStale_ = true;
        return;
    }
    if (!(seq_[2] & 0x0F)) return;  // no plane written
    // On the planes' 64 KB circle: the write starts inside the picture, or
    // the picture starts inside the write.
    const uint32_t into = (offset - scannedStart_) & (kPlaneSize - 1);
    const uint32_t before = (scannedStart_ - offset) & (kPlaneSize - 1);
    if (into < scannedSpan_ || before < size || size >= kPlaneSize || scannedSpan_ >= kPlaneSize) pictureStale_ = true;
}

void Vga::cpuWrite(uint32_t offset, const uint8_t* data, size_t size) {
    const uint8_t mask = seq_[2] & 0x0F;
    touched(offset, size);
    if (seq_[4] & 0x08) {  // chain-4: the low address bits pick the plane
        for (size_t i = 0; i < size; ++i) {
            const uint32_t a = (offset + static_cast<uint32_t>(i)) & (kPlaneSize - 1);
            if (mask & (1u << (a & 3))) planes_[a & 3][a & ~3u] = data[i];
        }
        return;
    }
    for (int p = 0; p < 4; ++p) {
        if (!(mask & (1u << p))) continue;
        size_t done = 0;
        while (done < size) {  // the window wraps at 64 KB
            const uint32_t o = (offset + static_cast<uint32_t>(done)) & (kPlaneSize - 1);
            const size_t n = std::min<size_t>(size - done, kPlaneSize - o);
            std::memcpy(planes_[p].data() + o, data + done, n);
            done += n;
        }
    }
}

void Vga::cpuFill(uint32_t offset, uint8_t value, size_t size) {
    const uint8_t mask = seq_[2] & 0x0F;
    touched(offset, size);
    if (seq_[4] & 0x08) {
        for (size_t i = 0; i < size; ++i) {
            const uint32_t a = (offset + static_cast<uint32_t>(i)) & (kPlaneSize - 1);
            if (mask & (1u << (a & 3))) planes_[a & 3][a & ~3u] = value;
        }
        return;
    }
    for (int p = 0; p < 4; ++p) {
        if (!(mask & (1u << p))) continue;
        size_t done = 0;
        while (done < size) {
            const uint32_t o = (offset + static_cast<uint32_t>(done)) & (kPlaneSize - 1);
            const size_t n = std::min<size_t>(size - done, kPlaneSize - o);
            std::memset(planes_[p].data() + o, value, n);
            done += n;
        }
    }
}

// --- ports ------------------------------------------------------------------------------

void Vga::setDac(int index, int component, uint8_t value) {
    dac_[index][component] = value & 0x3F;
    rgbStale_ = true;  // the colours are made when a frame is scanned out
}

const std::array<uint32_t, 256>& Vga::colours() const {
    if (rgbStale_) {
        for (int i = 0; i < 256; ++i) {
            const auto& e = dac_[i & pixelMask_];
            rgbOf_[i] = static_cast<uint32_t>(scale6(e[0])) | static_cast<uint32_t>(scale6(e[1])) << 8 |
                        static_cast<uint32_t>(scale6(e[2])) << 16;
        }
        rgbStale_ = false;
    }
    return rgbOf_;
}

uint8_t Vga::in8(uint16_t port) {
    switch (port) {
    case 0x3C1: return attr_[attrIndex_];
    case 0x3C2: return 0x00;  // Input Status 0
    case 0x3C4: return seqIndex_;
    case 0x3C5: return seq_[seqIndex_ & 7];
    case 0x3C6: return pixelMask_;
    case 0x3C7: return dacReading_ ? 0x03 : 0x00;
    case 0x3C8: return dacWriteIndex_;
    case 0x3C9: {
        const uint8_t v = dac_[dacReadIndex_][dacReadComponent_];
        if (++dacReadComponent_ == 3) {
            dacReadComponent_ = 0;
            ++dacReadIndex_;
        }
        return v;
    }
    case 0x3CC: return misc_;
    case 0x3CE: return gcIndex_;
    case 0x3CF: return gc_[gcIndex_ & 0x0F];
    case 0x3D4: return crtcIndex_;
    case 0x3D5: return crtc_[crtcIndex_ & 0x1F];
    case kInputStatus1:
        attrFlipFlop_ = false;
        return inputStatus1(now_);
    default: return 0xFF;
    }
}

void Vga::out8(uint16_t port, uint8_t value) {
    // What the CPU's writes go through (the map mask, the graphics
    // controller but its memory map, the index registers) leaves the
    // picture alone; any other register may change what is shown.
    const bool writeSide = port == 0x3C4 || port == 0x3C7 || port == 0x3C8 || port == 0x3CE || port == 0x3D4 ||
                           (port == 0x3C5 && (seqIndex_ & 7) == 2) || (port == 0x3CF && (gcIndex_ & 0x0F) != 6);
    if (!writeSide) pictureStale_ = true;
    switch (port) {
    case 0x3C0:
        if (!attrFlipFlop_) attrIndex_ = value & 0x1F;
        else attr_[attrIndex_] = value;
        attrFlipFlop_ = !attrFlipFlop_;
        break;
    case 0x3C2:
        misc_ = value;
        recomputeTiming();
        break;
    case 0x3C4: seqIndex_ = value; break;
    case 0x3C5:
        seq_[seqIndex_ & 7] = value;
        if ((seqIndex_ & 7) == 1) recomputeTiming();
        break;
    case 0x3C6:
        pixelMask_ = value;
        rgbStale_ = true;
        break;
    case 0x3C7:
        dacReadIndex_ = value;
        dacReadComponent_ = 0;
        dacReading_ = true;
        break;
    case 0x3C8:
        dacWriteIndex_ = value;
        dacWriteComponent_ = 0;
        dacReading_ = false;
        break;
    case 0x3C9:
        setDac(dacWriteIndex_, dacWriteComponent_, value);
        if (++dacWriteComponent_ == 3) {
            dacWriteComponent_ = 0;
            ++dacWriteIndex_;
        }
        break;
    case 0x3CE: gcIndex_ = value; break;
    case 0x3CF: gc_[gcIndex_ & 0x0F] = value; break;
    case 0x3D4: crtcIndex_ = value; break;
    case 0x3D5: {
        const int index = crtcIndex_ & 0x1F;
        if (index <= 7 && (crtc_[0x11] & 0x80)) {
            // Registers 0-7 are write protected; only the line compare bit of
            // the Overflow register still goes through.
            if (index == 7) crtc_[7] = static_cast<uint8_t>((crtc_[7] & ~0x10) | (value & 0x10));
            break;
        }
        crtc_[index] = value;
        switch (index) {
        case 0x00: case 0x01: case 0x06: case 0x07: case 0x09: case 0x10: case 0x11: case 0x12:
            recomputeTiming();
            break;
        default: break;
        }
        break;
    }
    default: break;
    }
    const bool unchained = unchained256();
    if (unchained && !wasUnchained_) frameNumber_ = 0;
    wasUnchained_ = unchained;
}

}  // namespace host
