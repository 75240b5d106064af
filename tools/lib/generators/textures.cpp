// The palette strips, pal.dat, the ray texture, the smoke and the clouds.
// Values are composed as the show sees them after loading.
#include <algorithm>
#include <cmath>

#include "generators/content.h"
#include "generators/textures.h"

namespace generators {
namespace tex {

uint8_t level(double v, int x, int y, int lo, int hi) {
    return static_cast<uint8_t>(std::clamp(art::dither(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)), x, y), lo, hi));
}

art::Colour lighter(const art::Colour& c, const art::Colour& toward) {
    art::Colour out{std::clamp(std::max(c.r, toward.r), 0.0, 255.0), std::clamp(std::max(c.g, toward.g), 0.0, 255.0),
                    std::clamp(std::max(c.b, toward.b), 0.0, 255.0)};
    // Then lift toward white until the three channels together rose by 100.
    const double base = std::clamp(c.r, 0.0, 255.0) + std::clamp(c.g, 0.0, 255.0) + std::clamp(c.b, 0.0, 255.0);
    const double need = base + 100 - (out.r + out.g + out.b), room = 765 - (out.r + out.g + out.b);
    if (need > 0) {
        const double f = room > need ? need / room : 1.0;
        out = art::mix(out, {255, 255, 255}, f);
    }
    return out;
}

namespace {

// Strip 1: art ramps whose middle tones swing between blue, violet and
// magenta; shadows sink to indigo, highlights warm toward rose.
art::Colour wallColour1(int row, double t) {
    const double u = row / 255.0;
    art::Ramp ramp;
    ramp.hue = 0.74 + 0.09 * std::sin(kTwoPi * (1.5 * u + 0.1));
    ramp.saturation = 0.58 + 0.12 * std::sin(kTwoPi * (2.5 * u + 0.3));
    ramp.light = 0.80 + 0.05 * std::sin(kTwoPi * 3 * u);
    ramp.shift = 0.5;
    ramp.dark = 0.025;
    return art::rampColour(ramp, t);
}

// Strip 3: night blue through a middle tone that swings between teal and
// violet-blue, to ice and a pale gold light.  Mixed in RGB, so the way from
// ice to gold passes through white rather than green.
art::Colour wallColour3(int row, double t) {
    const double u = row / 255.0;
    const art::Colour stops[] = {
        {3, 3, 14},
        art::hsl(0.70 + 0.04 * std::sin(kTwoPi * (u + 0.3)), 0.62, 0.15),
        art::hsl(0.56 + 0.09 * std::sin(kTwoPi * (2 * u + 0.2)), 0.55 + 0.1 * std::sin(kTwoPi * 3 * u), 0.36),
        art::hsl(0.55 + 0.03 * std::sin(kTwoPi * (u + 0.6)), 0.5, 0.66),
        art::hsl(0.12 + 0.03 * std::sin(kTwoPi * (2 * u + 0.5)), 0.85, 0.85),
    };
    const double at = std::clamp(t, 0.0, 1.0) * 4;
    const int k = std::min(3, static_cast<int>(at));
    return art::mix(stops[k], stops[k + 1], at - k);
}

art::Colour wallColour(int which, int row, double t) { return which == 1 ? wallColour1(row, t) : wallColour3(row, t); }

// The smoke ramp: black to a pale near-white with every channel rising; the
// channels' curves, and so the tint of the dark and middle tones, drift with
// the row between blue, violet and teal.
art::Colour smokeColour(int row, int i) {
    const double phase = kTwoPi * (2.0 * row / 255.0 + 0.15);
    const double t = i / 255.0;
    const double gr = 1.6 + 0.35 * std::sin(phase), gg = 2.1 + 0.5 * std::sin(phase + 2.1),
                 gb = 0.85 + 0.2 * std::sin(phase + 4.2);
    return {250 * std::pow(t, gr), 242 * std::pow(t, gg), 252 * std::pow(t, gb)};
}

// The zoom scene's own colours for a cloud value shown in both layers: the
// scene doubles the sum, so value v lands on entry 4v.
art::Colour zoomColour(int v) {
    const int i = std::min(255, 4 * v);
    const int r = i / 4 + (i >= 128 ? (i - 128) / 2 : 0);
    const int g = i / 8 + (i >= 128 ? (i - 128) / 4 : 0);
    const int b = i < 64 ? 32 - i / 2 : 0;
    return {std::min(63, r) * 255.0 / 63, std::min(63, g) * 255.0 / 63, std::min(63, b) * 255.0 / 63};
}

}  // namespace

art::Palette8 stripRow(int which, int row) {
    art::Palette8 p;
    if (which == 2) {
        for (int i = 0; i < 256; ++i) art::setColour(p, i, smokeColour(row, i));
        return p;
    }
    for (int i = 0; i < 128; ++i) {
        // The lighter entry takes a brighter tone of the same ramp, washed pale.
        const double t = i / 127.0;
        const art::Colour c = wallColour(which, row, t);
        art::setColour(p, i, c);
        art::setColour(p, 128 + i, lighter(c, art::mix(wallColour(which, row, std::min(1.0, t + 0.4)), {255, 255, 255}, 0.25)));
    }
    return p;
}

}  // namespace tex

using tex::kSize;
using tex::kTwoPi;

Picture tunnelPlain() {
    // Loaded and never shown: a small swatch of the wall strip's middle row.
    Picture pic;
    pic.pixels = art::Canvas(kSize, 8, 0);
    pic.palette = tex::stripRow(1, 128);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < kSize; ++x) pic.pixels.at(x, y) = static_cast<uint8_t>(x);
    return pic;
}

Picture tunnelRays() {
    // One column is one frame's rays: its rows run around an eighth of the
    // turn.  Three broad rays stand, five narrow ones slide through them as
    // the column moves on, and the brightest cores take the lighter half of
    // the strip.  32..255: entries 0..31 belong to the picture in front.
    Picture pic;
    pic.pixels = art::Canvas(kSize, kSize, 0);
    pic.palette = tex::stripRow(1, 41);
    const art::FbmTable shimmer({4, 3, 0.5, 211});
    for (int x = 0; x < kSize; ++x) {
        const double p = x / 256.0;
        const double widthA = 5 + 3.5 * std::sin(kTwoPi * p);
        const double strengthB = 0.55 + 0.45 * std::sin(kTwoPi * (2 * p + 0.25));
        const double core = 0.80 + 0.1 * std::sin(kTwoPi * 3 * p);
        for (int y = 0; y < kSize; ++y) {
            const double q = y / 256.0;
            const double a = std::pow(0.5 + 0.5 * std::cos(kTwoPi * (3 * q + 0.5)), widthA);
            const double b = std::pow(0.5 + 0.5 * std::cos(kTwoPi * (5 * q - 2 * p)), 12);
            const double n = shimmer.fbm((x + 0.5) / 256, (y + 0.5) / 256);
            const double i = std::clamp(0.06 + 0.8 * a + 0.5 * strengthB * b + 0.08 * n, 0.0, 1.0);
            uint8_t v = tex::level(32 + 95 * i, x, y, 32, 127);
            if (i + 0.08 * (art::bayer8(x, y) - 0.5) > core) v = static_cast<uint8_t>(v + 128);
            pic.pixels.at(x, y) = v;
        }
    }
    return pic;
}

Picture smoke() {
    // Rows become rings around the source and columns the angle: the density
    // is folded into five soft rings per tile, bent by a warped field.
    Picture pic;
    pic.pixels = art::Canvas(kSize, kSize, 0);
    pic.palette = tex::stripRow(2, 41);
    const art::FbmTable warpA({3, 4, 0.5, 501}), warpB({3, 4, 0.5, 502}), body({4, 5, 0.5, 503});
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double u = (x + 0.5) / kSize, v = (y + 0.5) / kSize;
            const double qx = warpA.fbm(u, v), qy = warpB.fbm(u, v);
            const double n = body.fbm(u + 0.3 * qx, v + 0.3 * qy);
            const double rings = 0.5 + 0.5 * std::sin(kTwoPi * (5 * v + 0.9 * qx + 0.4 * n));
            const double d = art::smoothstep(-0.7, 0.6, n + 0.45 * (rings - 0.5));
            pic.pixels.at(x, y) = tex::level(12 + 243 * std::pow(d, 1.1), x, y, 1, 255);
        }
    return pic;
}

std::vector<uint8_t> paletteStrip(int which) {
    std::vector<uint8_t> rgb(256 * 256 * 3);
    for (int r = 0; r < 256; ++r) {
        const art::Palette8 p = tex::stripRow(which, r);
        std::copy(p.rgb, p.rgb + 768, rgb.begin() + static_cast<ptrdiff_t>(r) * 768);
    }
    return rgb;
}

std::vector<uint8_t> palDat() {
    // The wall strip's middle row in the DAC's 6 bits.
    const art::Palette8 p = tex::stripRow(1, 128);
    std::vector<uint8_t> out(768);
    for (int i = 0; i < 768; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(p.rgb[i] >> 2);
    return out;
}

Picture clouds(int which) {
    // The zoom scene reads screen row a from byte 255a on, 320 bytes, so it
    // sees the bytes as rows of 255.  The clouds are drawn on a 255 x 256
    // tile laid out that way: byte k is cloud column k mod 255 of cloud row
    // k div 255.  The scene then shows them upright and joined from its row
    // 255 to row 0; only its columns past 254 show the next row, a pixel
    // down.  As a 256-wide picture they lean, and still tile both ways.
    constexpr int kRowBytes = 255;
    Picture pic;
    pic.pixels = art::Canvas(kSize, kSize, 0);
    for (int v = 0; v < 256; ++v) art::setColour(pic.palette, v, tex::zoomColour(v));
    const art::FbmTable f({4, 6, 0.5, 300 + static_cast<uint64_t>(which)});
    std::vector<uint8_t> tile(static_cast<size_t>(kRowBytes) * kSize);
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kRowBytes; ++c) {
            const double n = f.fbm((c + 0.5) / kRowBytes, (r + 0.5) / kSize);
            const double cover = art::smoothstep(-0.18, 0.5, n);
            tile[static_cast<size_t>(r) * kRowBytes + c] = tex::level(3 + 60 * std::pow(cover, 1.25), c, r, 0, 63);
        }
    for (size_t k = 0; k < pic.pixels.pixels.size(); ++k) pic.pixels.pixels[k] = tile[k % tile.size()];
    return pic;
}

}  // namespace generators
