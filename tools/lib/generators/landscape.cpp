// The end picture: a moonlit valley (kutri) and the forest edge in front of
// it (karhut).  The scene shows kutri rows 51..289 and karhut rows 91..389,
// panning the forest twice as fast, so the forest sinks while the camera
// rises from the trees to the whole valley.
#include <algorithm>
#include <array>
#include <cmath>

#include "art/art_kit.h"
#include "generators/content.h"
#include "generators/land_layout.h"

namespace generators {
namespace {

constexpr int kWidth = 320;
constexpr int kLandHeight = 300;
constexpr int kForestHeight = 400;
constexpr int kHorizon = 200;  // the lake's far shore

// Moon: centre and radius.  It sits where both ends of the pan show it.
constexpr double kMoonX = 222, kMoonY = 96, kMoonR = 12;

double luminance(const art::Palette8& p, int i) {
    return 0.3 * p.rgb[i * 3] + 0.59 * p.rgb[i * 3 + 1] + 0.11 * p.rgb[i * 3 + 2];
}


uint8_t u8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Index `first + level` of a ramp of `count` entries, the level dithered.
uint8_t rampIndex(int first, int count, double t, int x, int y) {
    return u8(first + std::clamp(art::dither(t * (count - 1), x, y), 0, count - 1));
}

}  // namespace

// ---- kutri --------------------------------------------------------------

const LandscapeLayout kLandscape{};

namespace {

// The palette: the sky, the moon, the stars, a ramp for every range, the
// lake, the snow, the shores, the warm light and the wood.
void landscapePalette(art::Palette8& pal) {
    const LandscapeLayout& L = kLandscape;
    // Sky: deep indigo at the top to a cold pale glow over the horizon.
    const std::vector<art::Colour> skyStops = {
        {8, 6, 34}, {20, 16, 66}, {42, 36, 112}, {70, 78, 152}, {118, 136, 190}, {168, 182, 214}};
    art::fillGradient(pal, L.sky0, L.sky0 + L.skyCount - 1, skyStops);
    const art::Colour hazeColour = skyStops[3];
    // Moon: from the brightest halo colour to warm white.
    art::fillGradient(pal, L.moon0, L.moon0 + L.moonCount - 1,
                      {{150, 164, 204}, {214, 218, 226}, {255, 250, 228}});
    art::setColour(pal, L.star0 + 0, {96, 104, 168});
    art::setColour(pal, L.star0 + 1, {150, 162, 220});
    art::setColour(pal, L.star0 + 2, {222, 230, 255});
    art::setColour(pal, L.star0 + 3, {255, 246, 214});
    // Mountain ranges, far to near: the same blue-violet rock, each farther
    // one mixed further toward the horizon glow.
    for (int r = 0; r < L.ranges; ++r) {
        art::Ramp rock;
        rock.hue = 0.70;
        rock.saturation = 0.30;
        rock.dark = 0.1 - 0.025 * r;
        rock.light = 0.86 - 0.24 * r;
        rock.shift = 0.18;
        const double haze = std::array<double, 4>{0.5, 0.24, 0.1, 0.03}[static_cast<size_t>(r)];
        for (int i = 0; i < L.rangeCount; ++i) {
            const art::Colour rc = art::rampColour(rock, i / (L.rangeCount - 1.0));
            art::setColour(pal, L.range0 + r * L.rangeCount + i, art::mix(rc, hazeColour, haze));
        }
    }
    art::fillGradient(pal, L.lake0, L.lake0 + L.lakeCount - 1,
                      {{4, 6, 20}, {16, 22, 56}, {44, 56, 112}, {100, 118, 178}, {200, 214, 240}});
    {
        art::Ramp snow;
        snow.hue = 0.62;
        snow.saturation = 0.35;
        snow.dark = 0.16;
        snow.light = 0.88;
        snow.shift = 0.3;
        art::fillRamp(pal, L.snow0, L.snowCount, snow);
    }
    art::fillGradient(pal, L.shore0, L.shore0 + L.shoreCount - 1, {{6, 10, 22}, {20, 30, 48}, {44, 58, 86}});
    art::fillGradient(pal, L.warm0, L.warm0 + L.warmCount - 1, {{90, 36, 30}, {200, 96, 40}, {255, 212, 120}});
    art::setColour(pal, L.wood0, {26, 18, 30});
    art::setColour(pal, L.wood0 + 1, {58, 38, 46});
    art::setColour(pal, L.silhouette, {7, 6, 18});
    art::setColour(pal, 255, {7, 6, 18});
}

// Sky with the moon's halo, dithered.
void drawSky(art::Canvas& c) {
    const LandscapeLayout& L = kLandscape;
    for (int y = 0; y < kHorizon; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double t = std::pow(std::clamp((y - 40.0) / (kHorizon - 40.0), 0.0, 1.0), 1.25);
            const double dm = std::hypot(x + 0.5 - kMoonX, y + 0.5 - kMoonY) - kMoonR;
            const double halo = 0.42 * std::exp(-std::max(0.0, dm) / 16.0) + 0.12 * std::exp(-std::max(0.0, dm) / 60.0);
            c.at(x, y) = rampIndex(L.sky0, L.skyCount, std::min(1.0, t + halo * (1.0 - t)), x, y);
        }
}

// The moon: a lit disc with darker seas, its rim anti-aliased into the halo.
void drawMoon(art::Canvas& c) {
    const LandscapeLayout& L = kLandscape;
    const art::Fbm seas{3, 4, 0.55, 71};
    for (int y = static_cast<int>(kMoonY - kMoonR - 2); y <= kMoonY + kMoonR + 2; ++y)
        for (int x = static_cast<int>(kMoonX - kMoonR - 2); x <= kMoonX + kMoonR + 2; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double cov = art::coverage(art::sdCircle(px, py, kMoonX, kMoonY, kMoonR));
            if (cov <= 0) continue;
            const double nx = (px - kMoonX) / kMoonR, ny = (py - kMoonY) / kMoonR;
            const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
            const double sea = art::fbm(nx * 0.35 + 0.5, ny * 0.35 + 0.5, seas);
            const double shade = 0.72 + 0.28 * std::pow(nz, 0.4) - 0.28 * art::smoothstep(0.0, 0.35, sea);
            c.at(x, y) = rampIndex(L.moon0, L.moonCount, cov * std::clamp(shade, 0.0, 1.0), x, y);
        }
}

// Stars where the sky is dark, fewer toward the glow.
void drawStars(art::Canvas& c) {
    const LandscapeLayout& L = kLandscape;
    art::Rng rng(1207);
    for (int i = 0; i < 420; ++i) {
        const int x = rng.below(kWidth), y = 44 + rng.below(130);
        const int kind = rng.below(100);
        const double fade = (y - 40.0) / (kHorizon - 40.0);
        if (rng.uniform() < fade * 1.4) continue;
        if (std::hypot(x - kMoonX, y - kMoonY) < kMoonR + 34) continue;
        if (kind < 60) c.at(x, y) = u8(L.star0);
        else if (kind < 88) c.at(x, y) = u8(L.star0 + 1);
        else if (kind < 97) c.at(x, y) = u8(L.star0 + 2);
        else if (x > 0 && y > 0 && x < kWidth - 1) {
            c.at(x, y) = u8(L.star0 + 3);
            c.at(x - 1, y) = c.at(x + 1, y) = c.at(x, y - 1) = c.at(x, y + 1) = u8(L.star0 + 1);
        }
    }
}

// Mountain ranges, far to near, each over the last.
void drawRanges(art::Canvas& c) {
    const LandscapeLayout& L = kLandscape;
    struct RangeShape {
        double highest, lowest, roughness;  // the rows of its tallest peak and deepest pass
        uint64_t seed;
    };
    const RangeShape shapes[4] = {{110, 162, 0.52, 31}, {134, 180, 0.54, 47}, {160, 191, 0.56, 53}, {182, 197, 0.6, 67}};
    const art::Fbm gullies{8, 4, 0.5, 5};
    for (int r = 0; r < L.ranges; ++r) {
        const RangeShape& s = shapes[r];
        // Heights scaled to 0..1 and sharpened: narrow peaks, broad valleys.
        std::vector<double> h = art::midpointLine(kWidth + 64, 1.0, s.roughness, s.seed);
        const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
        const double hmin = *lo, hspan = std::max(1e-9, *hi - *lo);
        std::vector<double> ridge(h.size());
        for (size_t i = 0; i < h.size(); ++i)
            ridge[i] = s.lowest - (s.lowest - s.highest) * std::pow((h[i] - hmin) / hspan, 1.4);
        const auto R = [&](int x) { return ridge[static_cast<size_t>(std::clamp(x + 32, 0, kWidth + 63))]; };
        const int first = L.range0 + r * L.rangeCount;
        const double snowLine = s.highest + (s.lowest - s.highest) * 0.35;
        for (int x = 0; x < kWidth; ++x) {
            const double top = R(x);
            for (int y = std::max(0, static_cast<int>(top)); y < kHorizon; ++y) {
                const double depth = y + 0.5 - top;
                // Faces that fall away to the right face the moon; the
                // window widens downhill so each face spreads into a cone.
                const int w = 2 + static_cast<int>(depth * 0.7);
                const double slope = (R(x + w) - R(x - w)) / (2.0 * w);
                const double streak = art::fbm(x / 320.0, y / 1280.0, gullies);
                double lit = 0.45 + 0.5 * std::tanh(slope * 3.0) + 0.12 * streak;
                const double snow = art::smoothstep(snowLine + 10 + 14 * streak, snowLine - 4, y) * (r < 3 ? 1.0 : 0.0);
                lit = lit * (1 - 0.4 * snow) + 0.55 * snow;
                lit -= 0.25 * art::smoothstep(0, 60, depth) * (1 - snow);
                // Mist settles at the foot of each range and lifts its shade.
                const double mist = art::smoothstep(kHorizon - 30, kHorizon, y) * (0.5 - 0.1 * r);
                lit = lit * (1 - mist) + 0.85 * mist;
                if (depth < 1 && depth < art::bayer8(x, y)) continue;  // the ridge, anti-aliased by ordered dither
                c.at(x, y) = rampIndex(first, L.rangeCount, std::clamp(lit, 0.0, 1.0), x, y);
            }
        }
    }
}

// The far shore: a dark band of spruce tips along the water.
void drawFarShore(art::Canvas& c) {
    const LandscapeLayout& L = kLandscape;
    art::Rng rng(88);
    std::vector<double> shore = art::midpointLine(kWidth, 4, 0.6, 19);
    for (int x = 0; x < kWidth; ++x) {
        const int top = kHorizon - 2 - static_cast<int>(std::fabs(shore[static_cast<size_t>(x)]));
        for (int y = top; y < kHorizon; ++y) c.at(x, y) = u8(L.shore0 + 1 + (y - top) % 2);
    }
    for (int x = 0; x < kWidth;) {
        const int hgt = 3 + rng.below(7);
        const int cx = x;
        for (int y = kHorizon - 2 - hgt; y < kHorizon - 1; ++y) {
            const double half = (y - (kHorizon - 2.0 - hgt)) * 0.38;
            for (int xx = static_cast<int>(cx - half); xx <= cx + half; ++xx)
                if (xx >= 0 && xx < kWidth) c.at(xx, y) = u8(L.shore0 + (xx > cx ? 2 : 0));
        }
        x += 2 + rng.below(6);
    }
}

// A cabin on the shore with one warm window.
void drawCabin(art::Canvas& c) {
    const LandscapeLayout& L = kLandscape;
    const int cx = 74, base = kHorizon;
    for (int y = base - 7; y < base; ++y)
        for (int x = cx - 7; x <= cx + 7; ++x) c.at(x, y) = u8(L.wood0 + (x > cx + 3 ? 1 : 0));
    for (int k = 0; k < 6; ++k)  // roof with snow
        for (int x = cx - 9 + k; x <= cx + 9 - k; ++x) c.at(x, base - 8 - k) = u8(L.snow0 + L.snowCount - 3 - (x < cx ? 6 : 0));
    c.at(cx + 5, base - 16) = c.at(cx + 5, base - 15) = u8(L.wood0);  // chimney
    for (int y = base - 5; y < base - 2; ++y)
        for (int x = cx - 4; x < cx - 1; ++x) c.at(x, y) = u8(L.warm0 + L.warmCount - 1);
    c.at(cx - 5, base - 4) = c.at(cx - 1, base - 4) = u8(L.warm0 + 2);
    c.at(cx + 2, base - 3) = u8(L.warm0 + 5);  // the door's crack
    c.at(cx + 2, base - 2) = u8(L.warm0 + 4);
}

// The lake mirrors everything above it, darker, in rippled lines.
void drawLake(art::Canvas& c, const art::Palette8& pal) {
    const LandscapeLayout& L = kLandscape;
    std::array<uint8_t, 256> toLake{};
    const double top = luminance(pal, L.lake0 + L.lakeCount - 1);
    for (int i = 0; i < 256; ++i) {
        const double want = std::min(top, luminance(pal, i) * 0.8);
        int best = L.lake0;
        for (int k = 0; k < L.lakeCount; ++k)
            if (std::fabs(luminance(pal, L.lake0 + k) - want) < std::fabs(luminance(pal, best) - want)) best = L.lake0 + k;
        toLake[static_cast<size_t>(i)] = u8(best);
    }
    for (int i = L.warm0; i < L.warm0 + L.warmCount; ++i) toLake[static_cast<size_t>(i)] = u8(std::max(L.warm0, i - 1));
    const art::Fbm waves{16, 3, 0.5, 9};
    for (int y = kHorizon; y < kLandHeight; ++y) {
        const double k = y - kHorizon;
        for (int x = 0; x < kWidth; ++x) {
            const double wob = art::fbm(x / 320.0 * 0.25, k / 40.0, waves);
            const int sx = std::clamp(x + static_cast<int>(std::lround(wob * (1 + k * 0.08))), 0, kWidth - 1);
            const int sy = std::clamp(2 * kHorizon - 1 - y + static_cast<int>(std::lround(wob * 2)), 0, kHorizon - 1);
            uint8_t v = toLake[c.at(sx, sy)];
            // Moonlight breaks into dashes on the water below the moon.
            const double spread = 4 + k * 0.55;
            const double near = 1 - std::fabs(x + 0.5 - kMoonX) / spread;
            if (near > 0) {
                const double glint = art::gradientNoise(x / 5.0, k * 1.3, 64, 123) * 0.5 + 0.5;
                if (glint * near > 0.28) v = rampIndex(L.lake0, L.lakeCount, 0.72 + 0.6 * glint * near, x, y);
            }
            if (k < 1) v = rampIndex(L.lake0, L.lakeCount, 0.5, x, y);  // the waterline catches the sky
            c.at(x, y) = v;
        }
    }
}

// The near shore: moonlit snow drifts.
void drawNearShore(art::Canvas& c) {
    const LandscapeLayout& L = kLandscape;
    std::vector<double> edge = art::midpointLine(kWidth, 18, 0.55, 101);
    const int h = kLandHeight - 240;
    std::vector<double> height(static_cast<size_t>(kWidth) * h);
    const art::Fbm drifts{3, 3, 0.45, 303};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < kWidth; ++x)
            height[static_cast<size_t>(y) * kWidth + x] = art::fbm(x / 320.0, (y + 240) / 160.0, drifts);
    art::Light moon;
    moon.x = 0.4;
    moon.y = -0.7;
    moon.z = 0.5;
    moon.ambient = 0.25;
    const art::Lit lit = art::lightHeightMap(height, kWidth, h, 14.0, moon, false);
    for (int x = 0; x < kWidth; ++x) {
        const double top = 252 + edge[static_cast<size_t>(x)];
        for (int y = std::max(240, static_cast<int>(top)); y < kLandHeight; ++y) {
            const size_t i = static_cast<size_t>(y - 240) * kWidth + x;
            const double t = lit.diffuse[i] * (0.7 + 0.3 * art::smoothstep(top, top + 30, y));
            c.at(x, y) = rampIndex(L.snow0, L.snowCount, t, x, y);
        }
    }
}

}  // namespace

Picture landscape() {
    Picture pic;
    pic.pixels = art::Canvas(kWidth, kLandHeight, kLandscape.sky0);
    landscapePalette(pic.palette);
    art::Canvas& c = pic.pixels;
    drawSky(c);
    drawMoon(c);
    drawStars(c);
    drawRanges(c);
    drawFarShore(c);
    drawCabin(c);
    drawLake(c, pic.palette);
    drawNearShore(c);
    return pic;
}

// ---- karhut -------------------------------------------------------------

namespace {

// A spruce: a thin spike on top, then tiers of drooping branches that widen
// toward the ground.  `v` is written where the tree is.
void spruce(art::Canvas& c, double x0, double base, double height, double width, art::Rng& rng, uint8_t v) {
    const double top = base - height;
    const double phase = rng.uniform();
    for (int y = static_cast<int>(top); y < base - height * 0.06; ++y) {
        const double t = (y - top) / height;
        const double envelope = width * (0.05 + 0.95 * std::pow(t, 0.95));
        const double spacing = 3 + 6 * t;
        double tier = (y - top) / spacing + phase;
        tier -= std::floor(tier);
        const double droop = 0.5 + 0.5 * tier;  // each tier grows outward, then the next starts short
        const double left = envelope * droop * (0.85 + 0.3 * rng.uniform());
        const double right = envelope * droop * (0.85 + 0.3 * rng.uniform());
        for (int x = static_cast<int>(std::lround(x0 - left)); x <= std::lround(x0 + right); ++x) c.set(x, y, v);
    }
    for (int y = static_cast<int>(top) - 3; y < top; ++y) c.set(static_cast<int>(std::lround(x0)), y, v);
    for (int y = static_cast<int>(base - height * 0.08); y <= base; ++y)
        for (int x = static_cast<int>(x0 - 1); x <= x0 + 1; ++x) c.set(x, y, v);
}

// A bear on all fours, facing left, feet on `ground`.
double bearDistance(double px, double py, double x, double ground, double s) {
    const double by = ground - 30 * s;
    double d = art::sdEllipse(px, py, x, by, 30 * s, 15 * s);                            // body
    d = art::smoothUnion(d, art::sdCircle(px, py, x - 14 * s, by - 9 * s, 12 * s), 5 * s);  // shoulder hump
    d = art::smoothUnion(d, art::sdCircle(px, py, x - 33 * s, by - 6 * s, 10 * s), 4 * s);  // head
    d = std::min(d, art::sdEllipse(px, py, x - 44 * s, by - 2 * s, 8 * s, 5 * s));          // snout
    d = std::min(d, art::sdCircle(px, py, x - 28 * s, by - 16 * s, 3.5 * s));               // ear
    d = std::min(d, art::sdTaperedCapsule(px, py, x - 18 * s, by + 4 * s, x - 22 * s, ground - 2 * s, 8 * s, 5 * s));
    d = std::min(d, art::sdTaperedCapsule(px, py, x - 6 * s, by + 4 * s, x - 3 * s, ground - 2 * s, 7 * s, 5 * s));
    d = std::min(d, art::sdTaperedCapsule(px, py, x + 14 * s, by + 2 * s, x + 12 * s, ground - 2 * s, 9 * s, 5 * s));
    d = std::min(d, art::sdTaperedCapsule(px, py, x + 24 * s, by, x + 26 * s, ground - 2 * s, 9 * s, 5 * s));
    d = std::min(d, art::sdCircle(px, py, x + 30 * s, by - 6 * s, 3 * s));  // tail
    return d;
}

}  // namespace

Picture silhouettes() {
    Picture pic;
    pic.pixels = art::Canvas(kWidth, kForestHeight, 255);
    pic.palette.set(0, 7, 6, 18);
    for (int i = 1; i < 256; ++i) pic.palette.set(i, 200, 208, 232);
    art::Canvas& c = pic.pixels;
    // The ground: a knoll on the left, a low saddle, a rocky rise on the right.
    std::vector<double> rough = art::midpointLine(kWidth, 14, 0.55, 2024);
    std::vector<double> crest(kWidth);
    for (int x = 0; x < kWidth; ++x) {
        const double knoll = 44 * std::exp(-std::pow((x - 18) / 50.0, 2));
        const double rock = 44 * std::exp(-std::pow(std::fabs(x - 274) / 30.0, 1.6));
        crest[static_cast<size_t>(x)] = 338 - knoll - rock + rough[static_cast<size_t>(x)];
        for (int y = static_cast<int>(crest[static_cast<size_t>(x)]); y < kForestHeight; ++y) c.set(x, y, 0);
    }
    const auto crestAt = [&](double x) { return crest[static_cast<size_t>(std::clamp(static_cast<int>(x), 0, kWidth - 1))]; };
    // Spruces: tall ones framing the left, a few on the right beyond the
    // rock, small ones in the saddle, the view left open in between.
    art::Rng rng(4242);
    struct Stand {
        double from, to;
        int count;
        double minH, maxH;
    };
    const Stand stands[] = {{-6, 84, 7, 95, 175}, {104, 214, 6, 22, 54}, {300, 330, 2, 110, 150}, {226, 244, 1, 70, 80}};
    for (const Stand& s : stands)
        for (int i = 0; i < s.count; ++i) {
            const double x = s.from + (s.to - s.from) * (i + 0.2 + 0.6 * rng.uniform()) / s.count;
            const double h = s.minH + (s.maxH - s.minH) * rng.uniform();
            spruce(c, x, crestAt(x) + 4, h, h * (0.2 + 0.05 * rng.uniform()), rng, 0);
        }
    // A bear and her cub on the rock, looking over the valley.
    const double bx = 268, cx = 296;
    for (int y = 200; y < 340; ++y)
        for (int x = 200; x < kWidth; ++x) {
            const double d = std::min(bearDistance(x + 0.5, y + 0.5, bx, crestAt(bx) + 3, 0.8),
                                      bearDistance(x + 0.5, y + 0.5, cx, crestAt(cx) + 3, 0.45));
            if (d < 0) c.at(x, y) = 0;
        }
    // Birds crossing the sky, seen only as the camera rises.
    const double birds[][3] = {{150, 128, 1.0}, {168, 120, 0.8}, {181, 134, 0.9}, {252, 150, 0.7}};
    for (const auto& b : birds)
        for (int y = static_cast<int>(b[1]) - 6; y < b[1] + 4; ++y)
            for (int x = static_cast<int>(b[0]) - 8; x < b[0] + 8; ++x) {
                const double s = b[2];
                const double d = std::min(art::sdCapsule(x + 0.5, y + 0.5, b[0] - 7 * s, b[1] - 3 * s, b[0], b[1], 0.9),
                                          art::sdCapsule(x + 0.5, y + 0.5, b[0], b[1], b[0] + 7 * s, b[1] - 4 * s, 0.9));
                if (d < 0) c.at(x, y) = 0;
            }
    return pic;
}

}  // namespace generators
