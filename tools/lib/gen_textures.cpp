// Tunnel and smoke textures (seamless, 0..127), the palette strips and pal.dat.
#include <algorithm>
#include <cmath>

#include "content.h"

namespace content {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Texture previews: a grey ramp, and entry 128 + i a lighter i, like the strips.
gen::Palette8 textureRamp() {
    gen::Palette8 p;
    for (int i = 0; i < 128; ++i) {
        const int v = i * 2;
        p.set(i, v, v, v);
        p.set(128 + i, v + 128, v + 128, v + 128);
    }
    return p;
}

uint8_t tex(double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 127)); }

// Strip colour of entry i (0..127) in row r of strip `which`, 8-bit RGB.
void stripColour(int which, int r, int i, int out[3]) {
    const double t = i / 127.0;
    const double row = r / 256.0;
    if (which == 1) {
        // Black to a saturated hue that turns once down the strip, paling at the top.
        gen::hsvToRgb(row + 0.12 * t, 0.9 - 0.45 * t * t, std::pow(t, 0.8), out);
    } else if (which == 2) {
        // A brightness ramp with a faint tint: subtracting darkens.
        gen::hsvToRgb(0.55 + 0.3 * row, 0.45 * (1.0 - t), std::pow(t, 0.9), out);
    } else {
        // Two hues, dark to light, swinging against each other.
        int a[3], b[3];
        gen::hsvToRgb(0.62 + 0.2 * std::sin(kTwoPi * row), 0.9, 0.12, a);
        gen::hsvToRgb(0.08 + 0.15 * std::sin(kTwoPi * row * 2), 0.55, 1.0, b);
        const double s = t * t * (3 - 2 * t);
        for (int k = 0; k < 3; ++k) out[k] = static_cast<int>(std::lround(a[k] + (b[k] - a[k]) * s));
    }
}

}  // namespace

Picture tunnelPlain() {
    Picture pic;
    pic.pixels = gen::Canvas(256, 256, 0);
    pic.palette = textureRamp();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) pic.pixels.at(x, y) = ((x / 32 + y / 32) % 2) ? 96 : 32;
    return pic;
}

Picture tunnelRays() {
    Picture pic;
    pic.pixels = gen::Canvas(256, 256, 0);
    pic.palette = textureRamp();
    const std::vector<float> n = gen::tileableNoise(256, 16, 3, 21);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double w = 0.5 + 0.5 * std::sin(kTwoPi * (3 * y + x) / 256.0);
            pic.pixels.at(x, y) = tex(8 + 105 * w * w + 14 * n[static_cast<size_t>(y) * 256 + x]);
        }
    return pic;
}

Picture tunnelPanels() {
    Picture pic;
    pic.pixels = gen::Canvas(256, 256, 0);
    pic.palette = textureRamp();
    // Use the strip's middle row for the preview, as the scene's entry palette does.
    for (int i = 0; i < 128; ++i) {
        int c[3];
        stripColour(1, 128, i, c);
        pic.palette.set(i, c[0], c[1], c[2]);
        pic.palette.set(128 + i, c[0] + 128, c[1] + 128, c[2] + 128);
    }
    const std::vector<float> n = gen::tileableNoise(256, 32, 4, 33);
    gen::Rng rng(34);
    double cell[8][8];
    for (auto& row : cell)
        for (double& v : row) v = rng.uniform();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int cx = x % 32, cy = y % 32;
            const int edge = std::min(std::min(cx, 31 - cx), std::min(cy, 31 - cy));
            double v;
            if (edge < 2) {
                v = 6;
            } else {
                const double bevel = std::min(edge, 8) / 8.0;
                v = 30 + 55 * bevel + 30 * cell[y / 32][x / 32] + 14 * (n[static_cast<size_t>(y) * 256 + x] - 0.5);
                if (cx < 8 && cy < 8) v += 10;  // lit top-left bevel
            }
            pic.pixels.at(x, y) = tex(v);
        }
    return pic;
}

Picture tunnelWaves() {
    Picture pic;
    pic.pixels = gen::Canvas(256, 256, 0);
    pic.palette = textureRamp();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double a = std::sin(kTwoPi * (3 * x + 2 * y) / 256.0);
            const double b = std::sin(kTwoPi * (x - 4 * y) / 256.0 + 1.3 * std::sin(kTwoPi * y / 128.0));
            const double c = std::sin(kTwoPi * 5 * x / 256.0) * std::sin(kTwoPi * 3 * y / 256.0);
            pic.pixels.at(x, y) = tex(64 + 26 * a + 26 * b + 10 * c);
        }
    return pic;
}

Picture smoke() {
    Picture pic;
    pic.pixels = gen::Canvas(256, 256, 0);
    pic.palette = textureRamp();
    std::vector<float> n = gen::tileableNoise(256, 8, 5, 55, 0.55f);
    gen::normalize(n, 0.0f, 1.0f);
    for (size_t i = 0; i < n.size(); ++i) pic.pixels.pixels[i] = tex(1 + 126 * std::pow(n[i], 1.4));
    return pic;
}

std::vector<uint8_t> paletteStrip(int which) {
    std::vector<uint8_t> rgb(256 * 256 * 3);
    for (int r = 0; r < 256; ++r)
        for (int i = 0; i < 128; ++i) {
            int c[3];
            stripColour(which, r, i, c);
            for (int k = 0; k < 3; ++k) {
                const int base = std::clamp(c[k], 0, 255);
                rgb[(static_cast<size_t>(r) * 256 + i) * 3 + k] = static_cast<uint8_t>(base);
                rgb[(static_cast<size_t>(r) * 256 + 128 + i) * 3 + k] = static_cast<uint8_t>(std::min(255, base + 128));
            }
        }
    return rgb;
}

std::vector<uint8_t> palDat() {
    // A 6-bit grey ramp, as the DAC takes it.
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<uint8_t>(i / 4);
    return p;
}

Picture clouds(int which) {
    Picture pic;
    pic.pixels = gen::Canvas(256, 256, 0);
    // The zoom scene colours these itself; this palette previews them.
    for (int i = 0; i < 256; ++i) {
        const int v = std::min(255, i * 4);
        pic.palette.set(i, v, v * 3 / 4, 255 - v / 2);
    }
    std::vector<float> n = gen::tileableNoise(256, 4, 6, 300 + static_cast<uint64_t>(which), 0.55f);
    gen::normalize(n, 0.0f, 1.0f);
    for (size_t i = 0; i < n.size(); ++i) {
        // Soft-edged clouds over a faint haze; the sum of two stays below 128.
        const double c = std::clamp((n[i] - 0.35) / 0.65, 0.0, 1.0);
        pic.pixels.pixels[i] = static_cast<uint8_t>(std::lround(4 + 59 * std::pow(c, 1.3)));
    }
    return pic;
}

}  // namespace content
