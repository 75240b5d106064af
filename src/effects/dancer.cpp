#include "effects/dancer.h"

#include <cstdio>

#include "assets/memory.h"
#include "assets/resource_pack.h"

namespace {
uint8_t* loadEntry(const char* name, int32_t& size) {
    ResourcePack* pack = ResourcePack::instance();
    size = pack->entrySize(name);
    FILE* f = pack->open(name);
    uint8_t* block = static_cast<uint8_t*>(allocBlock(size > 0 ? size : 1));
    size_t got = size > 0 ? std::fread(block, 1, static_cast<size_t>(size), f) : 0;
    // A short entry reads as zeros past its end: empty frames, offset 0.
    for (size_t i = got; i < static_cast<size_t>(size > 0 ? size : 0); ++i) block[i] = 0;
    return block;
}
}  // namespace

DancerAnimation::~DancerAnimation() {
    if (frames) freeBlock(frames);
    if (frameOffsets) freeBlock(frameOffsets);
}

void DancerAnimation::load(const char* framesName, const char* offsetsName) {
    frames = loadEntry(framesName, framesSize);
    frameOffsets = loadEntry(offsetsName, offsetsSize);
}

const uint8_t* DancerAnimation::frameAt(int k) const {
    if (k < 0 || k >= offsetsSize / 4) return nullptr;
    const uint8_t* o = frameOffsets + 4 * k;
    const uint32_t offset = o[0] | (o[1] << 8) | (o[2] << 16) | (static_cast<uint32_t>(o[3]) << 24);
    if (offset >= static_cast<uint32_t>(framesSize)) return nullptr;
    return frames + offset;
}

namespace {
// The ink on the pixels x0..x1-1 of row y, already clipped to the frame.
void applyInk(PlanarFrame& target, int y, int x0, int x1, DancerInk ink) {
    for (int x = x0; x < x1; ++x) {
        uint8_t& v = target.at(x, y);
        switch (ink) {
        case DancerInk::Black: v = 0; break;
        case DancerInk::Highlight: v = static_cast<uint8_t>(v | 0x80); break;
        case DancerInk::Invert: v = static_cast<uint8_t>(v ^ 0xFF); break;
        }
    }
}
}  // namespace

void DancerAnimation::draw(int frameNumber, PlanarFrame& target, int offsetX, DancerInk ink) const {
    const uint8_t* p = frameAt(frameNumber);
    if (!p) return;
    const uint8_t* end = frames + framesSize;
    // The format carries no lengths of its own, so every read is checked
    // against the end of the entry: a damaged frame is drawn up to where its
    // data runs out and no further.
    if (end - p < 2) return;
    int y = p[0];
    const int endRow = p[1];
    p += 2;
    for (; y < endRow; ++y) {
        if (p >= end) return;
        const int n = *p++;
        if (n == 0) continue;  // a blank row
        if (p >= end) return;
        int x = *p++ + offsetX;
        for (int i = 0; i < n; ++i) {
            if (p >= end) return;
            const int len = *p++;
            // Even runs are covered, odd ones are gaps; columns off the frame
            // are skipped but still counted.
            if ((i & 1) == 0 && y < PlanarFrame::kHeight) {
                const int x0 = x < 0 ? 0 : x;
                const int x1 = x + len > PlanarFrame::kWidth ? PlanarFrame::kWidth : x + len;
                applyInk(target, y, x0, x1, ink);
            }
            x += len;
        }
    }
}

int DancerAnimation::frameForTicks(int32_t ticks) {
    const uint32_t h = static_cast<uint32_t>(ticks) / 2;
    if (h <= 255) return static_cast<int>(h);
    if (h <= 511) return static_cast<int>(511 - h);
    return static_cast<int>(h & 255);
}
