// The pictures of the logo, the swapping pictures and the closing picture.
#include <algorithm>
#include <cmath>

#include "content.h"
#include "pcx_writer.h"

namespace content {
namespace {

#include "../content/text.inc"

constexpr double kPi = 3.141592653589793;

// A lit ball: values lo..hi by the angle to a light from the upper left.
void shadedEllipse(gen::Canvas& c, double cx, double cy, double rx, double ry, int lo, int hi) {
    // The bounding box gets one extra pixel at the far edges and is clipped to the canvas. Pixels
    // outside the ellipse are skipped below, so the loose box costs only time.
    const int y0 = std::max(0, static_cast<int>(cy - ry)), y1 = std::min(c.height - 1, static_cast<int>(cy + ry) + 1);
    const int x0 = std::max(0, static_cast<int>(cx - rx)), x1 = std::min(c.width - 1, static_cast<int>(cx + rx) + 1);
    // The light vector is close to unit length (its squares sum to 0.995), so the dot product
    // stays near 0..1.
    const double lx = -0.45, ly = -0.55, lz = 0.70;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Pixel centres are mapped so the ellipse edge lies at radius 1. The sphere's z is
            // then derived from that radius, which makes the shading follow a ball rather than a
            // flat disc.
            const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
            const double r2 = nx * nx + ny * ny;
            if (r2 > 1.0) continue;
            const double nz = std::sqrt(1.0 - r2);
            const double lambert = std::max(0.0, nx * lx + ny * ly + nz * lz);
            // A quarter of the range is kept as ambient light, so the unlit side still gets lo
            // plus a quarter. At the centre, lambert is 0.70 and shade is 0.775; with lo 64 and hi
            // 127 this gives 64 + 49 = 113.
            const double shade = 0.25 + 0.75 * lambert;
            c.at(x, y) = static_cast<uint8_t>(lo + std::lround((hi - lo) * std::clamp(shade, 0.0, 1.0)));
        }
}

}  // namespace

std::vector<uint8_t> toPcx(const Picture& p) {
    return encodePcx(p.pixels.width, p.pixels.height, p.pixels.pixels.data(), p.palette.rgb);
}

Picture porridge(int which) {
    Picture pic;
    // Picture 1 is 240 rows tall and any other value gives 200. Only picture 2 gets the spoon.
    const int h = which == 1 ? 240 : 200;
    pic.pixels = gen::Canvas(320, h, 0);
    // One palette for both: 1..63 the tablecloth, 64..127 porridge, 128..159
    // butter, 160..223 the blue bowl, 224..255 the spoon.
    const int clothA[3] = {40, 10, 20}, clothB[3] = {160, 50, 60};
    const int oatA[3] = {110, 80, 50}, oatB[3] = {250, 230, 190};
    const int butterA[3] = {200, 140, 20}, butterB[3] = {255, 250, 170};
    const int bowlA[3] = {10, 30, 80}, bowlB[3] = {150, 200, 255};
    const int spoonA[3] = {60, 60, 70}, spoonB[3] = {240, 240, 250};
    pic.palette.ramp(1, 63, clothA, clothB);
    pic.palette.ramp(64, 127, oatA, oatB);
    pic.palette.ramp(128, 159, butterA, butterB);
    pic.palette.ramp(160, 223, bowlA, bowlB);
    pic.palette.ramp(224, 255, spoonA, spoonB);

    // A checked tablecloth.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 320; ++x) {
            // The squares are 20 pixels across, and the row stripes shift by 5 rows per picture
            // number. The base levels 15, 35 and 55 plus a 0..2 dither keep the cloth within its
            // 1..63 entries.
            const bool a = (x / 20) % 2, b = ((y + 5 * which) / 20) % 2;
            const int base = a && b ? 55 : (a || b ? 35 : 15);
            pic.pixels.at(x, y) = static_cast<uint8_t>(base + ((x + y) % 3));
        }
    const std::vector<float> oat = gen::tileableNoise(256, 16, 4, 11 + static_cast<uint64_t>(which));
    const double cx = which == 1 ? 160 : 180, cy = which == 1 ? 125 : 95;
    const double rim = which == 1 ? 100 : 130, inner = rim * 0.82;
    // The blue rim is drawn first; the porridge then fills a smaller ellipse of 0.82 times the
    // radius, with the same 0.8 vertical squash, so a ring of bowl stays visible.
    shadedEllipse(pic.pixels, cx, cy, rim, rim * 0.8, 160, 223);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 320; ++x) {
            const double dx = (x - cx) / inner, dy = (y - cy) / (inner * 0.8);
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r > 1.0) continue;
            // The stirred swirl: noise sampled along a spiral.
            const double ang = std::atan2(dy, dx) + r * 5.0;
            // Rotating the angle by 5 times the radius bends straight lookups into a spiral.
            // Masking with & 255 wraps u and v into the 256-wide noise tile.
            const int u = static_cast<int>(128 + 100 * r * std::cos(ang)) & 255;
            const int v = static_cast<int>(128 + 100 * r * std::sin(ang)) & 255;
            const double n = oat[static_cast<size_t>(v) * 256 + u];
            // The shade darkens toward the rim with r squared. The result is clamped to 0..63, so
            // it lands in the porridge entries 64..127.
            const double shade = 0.55 + 0.35 * n - 0.25 * r * r;
            pic.pixels.at(x, y) = static_cast<uint8_t>(64 + std::clamp(static_cast<int>(63 * shade), 0, 63));
        }
    // The butter eye in the middle.
    shadedEllipse(pic.pixels, cx + 4, cy - 2, rim * 0.14, rim * 0.11, 128, 159);
    if (which == 2) {
        // A spoon reaching in from the right.
        gen::Canvas spoon(320, h, 0);
        // The mask canvas holds 1 where the spoon is. The handle starts off the right edge at x =
        // 330 and is clipped by fillCapsule.
        spoon.fillCapsule(330, 190, cx + 40, cy + 25, 7, 1);
        spoon.fillEllipse(cx + 30, cy + 18, 22, 14, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 320; ++x)
                if (spoon.at(x, y))
                    pic.pixels.at(x, y) = static_cast<uint8_t>(224 + std::clamp((x + 2 * y) / 20 % 32, 0, 31));
    }
    return pic;
}

Picture teddy() {
    Picture pic;
    pic.pixels = gen::Canvas(320, 200, 0);
    // 1..63 a violet evening sky; 64..127 the brown fur; 128..159 the muzzle;
    // 160..175 eyes and nose.
    const int skyA[3] = {20, 10, 50}, skyB[3] = {150, 90, 160};
    const int furA[3] = {50, 25, 10}, furB[3] = {220, 150, 80};
    const int muzA[3] = {120, 90, 60}, muzB[3] = {250, 220, 180};
    const int eyeA[3] = {5, 5, 5}, eyeB[3] = {90, 90, 110};
    pic.palette.ramp(1, 63, skyA, skyB);
    pic.palette.ramp(64, 127, furA, furB);
    pic.palette.ramp(128, 159, muzA, muzB);
    pic.palette.ramp(160, 175, eyeA, eyeB);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // A Gaussian glow centred at (160, 90) lifts the sky from 21 toward 63 near the
            // middle.
            const double glow = std::exp(-((x - 160.0) * (x - 160.0) + (y - 90.0) * (y - 90.0)) / 12000.0);
            pic.pixels.at(x, y) = static_cast<uint8_t>(1 + std::clamp(static_cast<int>(20 + 42 * glow), 0, 62));
        }
    // Back to front: legs, arms, body, ears, head, muzzle, face.
    shadedEllipse(pic.pixels, 125, 170, 24, 20, 64, 120);
    shadedEllipse(pic.pixels, 195, 170, 24, 20, 64, 120);
    shadedEllipse(pic.pixels, 95, 125, 18, 30, 64, 118);
    shadedEllipse(pic.pixels, 225, 125, 18, 30, 64, 118);
    shadedEllipse(pic.pixels, 160, 135, 50, 52, 64, 127);
    shadedEllipse(pic.pixels, 160, 140, 28, 30, 128, 150);  // belly
    shadedEllipse(pic.pixels, 118, 38, 18, 18, 64, 122);
    shadedEllipse(pic.pixels, 202, 38, 18, 18, 64, 122);
    // Smaller muzzle-coloured discs inside the ears make the inner ear.
    shadedEllipse(pic.pixels, 118, 38, 9, 9, 128, 145);
    shadedEllipse(pic.pixels, 202, 38, 9, 9, 128, 145);
    shadedEllipse(pic.pixels, 160, 70, 46, 40, 64, 127);
    shadedEllipse(pic.pixels, 160, 84, 20, 15, 128, 159);
    shadedEllipse(pic.pixels, 142, 62, 5, 6, 160, 175);
    shadedEllipse(pic.pixels, 178, 62, 5, 6, 160, 175);
    shadedEllipse(pic.pixels, 160, 78, 7, 5, 160, 175);
    // A stitched smile.
    for (int k = -10; k <= 10; ++k) pic.pixels.set(160 + k, 96 - static_cast<int>(std::lround(0.04 * k * k)), 162);
    return pic;
}

}  // namespace content
