/*
 * Draws the cloud scene. enter() builds a palette with components up to 126. Each render() fills
 * rows 30 to 209 of the planar frame from two texture spans that scroll at different speeds, then
 * draws the inverted dancer and writes the palette clamped to 63.
 */
#include "effects/effect_zoom.h"

#include <cstring>

#include "effects/picture_rows.h"

namespace {
// The texture is read as rows of 255 bytes, 256 of them, 320 bytes from each.
constexpr int32_t kTextureStride = 255;
// The furthest span read starts at 255 * 255 (when a = 255) and runs 320 bytes. A smaller cloud
// picture only draws blank rows.
constexpr int64_t kTextureBytes = 255 * 255 + 320;
constexpr int kDancerOffset = 20;
}  // namespace

EffectZoom::EffectZoom() : cloud(new PcxImage("cloud1.pcx")), secondCloud(new PcxImage("cloud2.pcx")) {
    scene::warnIfSmall(*cloud, "cloud1.pcx", kTextureBytes);
    dancer.load("dance4.dat", "dance4b.dat");
    secondDancer.load("dance2.dat", "dance2b.dat");
    std::memset(basePalette, 0, sizeof basePalette);
}

EffectZoom::~EffectZoom() {
    delete cloud;
    delete secondCloud;
}

const char* EffectZoom::name() { return "zoom"; }

void EffectZoom::enter() {
    for (int i = 0; i < 256; ++i) {
        int red = i / 4, green = i / 8, blue = 0;
        if (i < 64) blue = 32 - i / 2;
        // The upper half of the palette brightens: i = 200 gives red 50 + 36 = 86 and green 25 +
        // 18 = 43.
        if (i >= 128) {
            red += (i - 128) / 2;
            green += (i - 128) / 4;
        }
        basePalette[3 * i] = static_cast<uint8_t>(red);
        basePalette[3 * i + 1] = static_cast<uint8_t>(green);
        basePalette[3 * i + 2] = static_cast<uint8_t>(blue);
    }
    std::memcpy(palette.bytes, basePalette, sizeof palette.bytes);
    paletteDirty = true;
}

void EffectZoom::render(int32_t ticks) {
    const uint32_t t = static_cast<uint32_t>(ticks);
    for (uint32_t y = 30; y < 210; ++y) {
        // a scrolls one texture row per tick and b two. With t = 10 and y = 30, the spans start at
        // bytes 10200 and 12750.
        const uint32_t a = (t + y) & 255;
        const uint32_t b = (2 * t + y) & 255;
        const uint8_t* slow = scene::pictureSpan(*cloud, static_cast<int64_t>(kTextureStride) * a);
        const uint8_t* fast = scene::pictureSpan(*cloud, static_cast<int64_t>(kTextureStride) * b);
        const int at = static_cast<int>(y) * 80;
        for (int p = 0; p < 4; ++p) {
            uint8_t* dst = frame.planes[p] + at;
            for (int k = 0; k < 80; ++k) {
                const int x = 4 * k + p;
                // Plane p holds the pixels x = 4k + p. The doubled sum wraps as a byte, so 100 +
                // 50 stores 44.
                dst[k] = static_cast<uint8_t>(2 * (slow[x] + fast[x]));
            }
        }
    }
    dancer.draw(DancerAnimation::frameForTicks(ticks), frame, kDancerOffset, DancerInk::Invert);
    // The clamped copy; enter() raised the flag, and the values never change.
    for (int n = 0; n < 768; ++n) palette.bytes[n] = basePalette[n] < 63 ? basePalette[n] : 63;
}
