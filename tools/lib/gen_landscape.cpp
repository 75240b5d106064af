// The end picture (landscape and its silhouette layer) and the figures in front of the rays.
#include <algorithm>
#include <cmath>

#include "content.h"

namespace content {

// Every pixel that is neither bear nor ground keeps the key index 3.
Picture bearsInFront() {
    Picture pic;
    pic.pixels = gen::Canvas(320, 270, 3);
    // Entries 4..31 a warm brown ramp; 1 and 2 near black.  3 is the key.
    const int darkA[3] = {20, 10, 5}, lightB[3] = {230, 170, 110};
    pic.palette.ramp(4, 31, darkA, lightB);
    pic.palette.set(1, 5, 3, 2);
    pic.palette.set(2, 12, 8, 5);
    pic.palette.set(3, 255, 0, 255);  // never shown
    // A separate shape mask records 1 for bear and 2 for ground. Colours are chosen from it
    // afterwards in a single pass.
    gen::Canvas shape(320, 270, 0);
    // Three standing bears on a rise; the ground is opaque.
    struct Bear { double x, y, s; };
    const Bear bears[3] = {{80, 150, 1.0}, {175, 130, 1.25}, {265, 160, 0.85}};
    for (const Bear& b : bears) {
        const double s = b.s;
        shape.fillEllipse(b.x, b.y, 30 * s, 45 * s, 1);                        // body
        shape.fillCircle(b.x, b.y - 55 * s, 20 * s, 1);                          // head
        shape.fillCircle(b.x - 15 * s, b.y - 72 * s, 7 * s, 1);                  // ears
        shape.fillCircle(b.x + 15 * s, b.y - 72 * s, 7 * s, 1);
        shape.fillEllipse(b.x, b.y - 45 * s, 10 * s, 8 * s, 1);                  // snout
        shape.fillCapsule(b.x - 26 * s, b.y - 20 * s, b.x - 40 * s, b.y + 15 * s, 9 * s, 1);  // arms
        shape.fillCapsule(b.x + 26 * s, b.y - 20 * s, b.x + 42 * s, b.y - 50 * s, 9 * s, 1);  // a wave
        shape.fillCapsule(b.x - 14 * s, b.y + 30 * s, b.x - 16 * s, b.y + 70 * s, 11 * s, 1);  // legs
        shape.fillCapsule(b.x + 14 * s, b.y + 30 * s, b.x + 16 * s, b.y + 70 * s, 11 * s, 1);
    }
    for (int x = 0; x < 320; ++x) {
        // The ground's top swings up to 18 rows either side of row 225. It is written after the
        // bears, so it covers any leg pixels that reach below it.
        const int ground = 225 + static_cast<int>(12 * std::sin(x * 0.02) + 6 * std::sin(x * 0.07));
        for (int y = ground; y < 270; ++y) shape.at(x, y) = 2;
    }
    // The noise is read as a 256 x 256 tile, wrapped with % 256 on both axes because the picture
    // is 320 x 270.
    const std::vector<float> fur = gen::tileableNoise(256, 32, 3, 77);
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t s = shape.at(x, y);
            if (s == 1) {
                const double n = fur[static_cast<size_t>(y % 256) * 256 + (x % 256)];
                // Light falls from 0.8 at the top to 0.3 at the bottom, plus up to ±0.15 from the
                // noise. For example, y 135 with noise 0.5 gives 0.55, then 27 * 0.55 = 14, which
                // is index 18.
                const double light = 0.8 - 0.5 * y / 270.0 + 0.3 * (n - 0.5);
                pic.pixels.at(x, y) = static_cast<uint8_t>(4 + std::clamp(static_cast<int>(27 * light), 0, 27));
            } else if (s == 2) {
                // The ground is index 1, with index 2 wherever x + y is a multiple of 8.
                pic.pixels.at(x, y) = static_cast<uint8_t>(((x + y) & 7) ? 1 : 2);
            }
        }
    return pic;
}

// Layers are painted in order: sky, sun, mountains, lake, shore. The lake copies the finished rows
// above the horizon, so it has to come after the sky, sun and mountains.
Picture landscape() {
    Picture pic;
    pic.pixels = gen::Canvas(320, 300, 1);
    // 1..63 sky, 64..79 the sun, 80..127 mountains, 128..191 the lake,
    // 192..253 the near shore; 254 the silhouettes; 255 the first colour seen.
    const int skyTop[3] = {30, 40, 110}, skyLow[3] = {250, 170, 120};
    const int sunA[3] = {255, 200, 120}, sunB[3] = {255, 250, 220};
    const int mtnA[3] = {40, 40, 80}, mtnB[3] = {150, 120, 160};
    const int lakeA[3] = {20, 30, 70}, lakeB[3] = {220, 160, 130};
    const int shoreA[3] = {20, 40, 20}, shoreB[3] = {90, 140, 60};
    pic.palette.ramp(1, 63, skyTop, skyLow);
    pic.palette.ramp(64, 79, sunA, sunB);
    pic.palette.ramp(80, 127, mtnA, mtnB);
    pic.palette.ramp(128, 191, lakeA, lakeB);
    pic.palette.ramp(192, 253, shoreA, shoreB);
    pic.palette.set(254, 10, 8, 20);
    pic.palette.set(255, 255, 255, 255);
    const int horizon = 200;
    // Row 0 gets index 1 and row 199 gets 1 + 199 * 62 / 200 = 62.
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < 320; ++x)
            pic.pixels.at(x, y) = static_cast<uint8_t>(1 + std::clamp(y * 62 / horizon, 0, 62));
    // The low sun.
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < 320; ++x) {
            const double d = std::hypot(x - 225.0, y - 112.0);
            // The index is 79 at the centre and drops by one every 1.5 pixels. At distance 21 it
            // is 79 - 14 = 65.
            if (d < 22) pic.pixels.at(x, y) = static_cast<uint8_t>(79 - std::min(15, static_cast<int>(d / 1.5)));
        }
    // Two mountain ranges.
    for (int range = 0; range < 2; ++range) {
        // Fixed seeds 900 and 901, one for each range.
        gen::Rng rng(900 + static_cast<uint64_t>(range));
        double h = 0, slope = 0;
        for (int x = 0; x < 320; ++x) {
            // The slope is a random walk held within ±1.2 and the height stays within ±40. The far
            // range's top lies at 150 + h, and the near range's at 175 + h / 2, painted over it.
            // Both get darker downwards and stay within 80..127.
            slope = std::clamp(slope + rng.signedUnit() * 0.35, -1.2, 1.2);
            h = std::clamp(h + slope, -40.0, 40.0);
            const int top = (range == 0 ? 150 : 175) + static_cast<int>(h * (range == 0 ? 1.0 : 0.5));
            for (int y = std::max(0, top); y < horizon; ++y)
                pic.pixels.at(x, y) = static_cast<uint8_t>(range == 0 ? 110 - (y - top) / 4 : 90 - (y - top) / 6);
        }
    }
    // The lake mirrors the sky and the mountains, darker and rippled.
    for (int y = horizon; y < 300; ++y)
        for (int x = 0; x < 320; ++x) {
            // Row 200 reflects row 199 and row 299 reflects row 100. The sine adds up to two rows
            // of ripple, and the clamp keeps the read above the horizon.
            const int mirror = 2 * horizon - y - 1 + static_cast<int>(2 * std::sin(y * 0.9 + x * 0.05));
            const uint8_t m = pic.pixels.at(x, std::clamp(mirror, 0, horizon - 1));
            int v;
            // Sky 1..63 maps to 128..175, the sun to 185, and mountains 80..127 to 128..143. For
            // example, m 40 gives 158 and m 110 gives 138.
            if (m < 64) v = 128 + m * 3 / 4;
            else if (m < 80) v = 185;
            else v = 128 + (m - 80) / 3;
            pic.pixels.at(x, y) = static_cast<uint8_t>(std::clamp(v, 128, 191));
        }
    // The near shore at the bottom.
    for (int x = 0; x < 320; ++x) {
        const int top = 270 + static_cast<int>(8 * std::sin(x * 0.03) + 4 * std::sin(x * 0.11));
        // Two indices per row below the shore's top, plus x % 7 for grain, capped at 253.
        for (int y = top; y < 300; ++y) pic.pixels.at(x, y) = static_cast<uint8_t>(192 + std::min(61, (y - top) * 2 + (x % 7)));
    }
    return pic;
}

Picture silhouettes() {
    Picture pic;
    // The background is 255 and shapes are 0. Palette entry 0 is the dark colour and every other
    // entry is white, so the layer shows two colours.
    pic.pixels = gen::Canvas(320, 400, 255);
    pic.palette.set(0, 10, 8, 20);
    for (int i = 1; i < 256; ++i) pic.palette.set(i, 255, 255, 255);
    gen::Canvas& c = pic.pixels;
    // A hill whose crest lies near row 245, solid below it.
    std::vector<int> crest(320);
    for (int x = 0; x < 320; ++x) {
        // The crest varies between rows 227 and 273.
        crest[static_cast<size_t>(x)] = 250 - static_cast<int>(18 * std::sin((x - 40) * 0.012) + 5 * std::sin(x * 0.05));
        for (int y = crest[static_cast<size_t>(x)]; y < 400; ++y) c.at(x, y) = 0;
    }
    // Spruces along the crest.
    gen::Rng rng(4242);
    for (int i = 0; i < 9; ++i) {
        // There are nine slots 36 pixels apart, starting at 10. A tree that falls between 120 and
        // 230 uses up only this one draw, so later heights and the birds depend on which trees are
        // skipped.
        const int x = 10 + i * 36 + rng.below(16);
        if (x > 120 && x < 230) continue;  // leave room for the bears
        const int base = crest[static_cast<size_t>(std::clamp(x, 0, 319))] + 4;
        const int height = 60 + rng.below(50);
        // Six triangles stacked and narrowing upward. Each one's apex is 0.3 of the height above
        // its base, and the lowest has half-width 0.28 * height + 3.
        for (int k = 0; k < 6; ++k) {
            const double t = k / 6.0;
            const double w = (1.0 - t) * height * 0.28 + 3;
            const double y0 = base - t * height;
            c.fillPolygon({x - w, y0, x + w, y0, static_cast<double>(x), y0 - height * 0.3}, 0);
        }
        c.fillRect(x - 2, base - 10, x + 3, base + 2, 0);
    }
    // A bear and two cubs walking on the crest.
    struct Walker { double x, s; };
    const Walker walkers[3] = {{150, 1.0}, {190, 0.55}, {215, 0.5}};
    for (const Walker& w : walkers) {
        const double s = w.s;
        // The feet land two rows below the crest at the walker's column. The body centre sits 28 *
        // s above them.
        const double ground = crest[static_cast<size_t>(w.x)] + 2;
        const double by = ground - 28 * s;
        c.fillEllipse(w.x, by, 32 * s, 15 * s, 0);
        c.fillCircle(w.x + 30 * s, by - 6 * s, 11 * s, 0);
        c.fillEllipse(w.x + 42 * s, by - 3 * s, 7 * s, 5 * s, 0);
        c.fillCircle(w.x + 26 * s, by - 16 * s, 4 * s, 0);
        c.fillCapsule(w.x - 22 * s, by + 5 * s, w.x - 26 * s, ground, 6 * s, 0);
        c.fillCapsule(w.x - 8 * s, by + 5 * s, w.x - 4 * s, ground, 6 * s, 0);
        c.fillCapsule(w.x + 12 * s, by + 5 * s, w.x + 16 * s, ground, 6 * s, 0);
        c.fillCapsule(w.x + 24 * s, by + 5 * s, w.x + 22 * s, ground, 6 * s, 0);
    }
    // Birds high up.
    for (int i = 0; i < 5; ++i) {
        // The birds draw from the same generator after the trees, so their positions follow from
        // every earlier draw.
        const double x = 60 + i * 47 + rng.below(20), y = 110 + rng.below(60);
        c.fillCapsule(x - 6, y - 3, x, y, 1.2, 0);
        c.fillCapsule(x, y, x + 6, y - 3, 1.2, 0);
    }
    return pic;
}

}  // namespace content
