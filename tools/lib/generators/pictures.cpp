// The swapping pictures of the opening and the closing picture.
#include <algorithm>
#include <array>
#include <cmath>

#include "art/art_kit.h"
#include "generators/content.h"
#include "formats/pcx_writer.h"

namespace generators {
namespace {

#include "../../content/text.inc"

constexpr double kPi = 3.141592653589793;

// ---- the landscape by day's end and by night --------------------------
// One palette holds both pictures, since the second is shown with the
// first one's colours.  Day: 1-63 sky, 64-79 sun, 80-95 far range, 96-111
// near range, 112-119 plain, 120-127 grid.  Night: 128-175 sky, 176-207
// aurora, 208-215 stars, 216-231 moon, 232-239 far range, 240-245 near
// range, 246-249 plain, 250-255 grid.
constexpr int kDuskWidth = 320;
constexpr int kHorizon = 136;  // the plain starts here; its grid meets at (160, kHorizon)

struct Range {
    int first, count;
};
constexpr Range kDaySky{1, 63}, kSun{64, 16}, kDayFar{80, 16}, kDayNear{96, 16}, kDayPlain{112, 8}, kDayGrid{120, 8};
constexpr Range kNightSky{128, 48}, kAurora{176, 32}, kStars{208, 8}, kMoon{216, 16}, kNightFar{232, 8},
    kNightNear{240, 6}, kNightPlain{246, 4}, kNightGrid{250, 6};

// Level t (0..1) of a range, ordered-dithered at (x, y).
uint8_t shade(const Range& r, double t, int x, int y) {
    const int v = art::dither(std::clamp(t, 0.0, 1.0) * (r.count - 1), x, y);
    return static_cast<uint8_t>(r.first + std::clamp(v, 0, r.count - 1));
}

void fill(art::Palette8& pal, const Range& r, const std::vector<art::Stop>& stops) {
    art::fillStops(pal, r.first, r.first + r.count - 1, stops);
}

void duskPalette(art::Palette8& pal) {
    fill(pal, kDaySky,
         {{0.0, {22, 14, 66}},
          {0.35, {92, 34, 116}},
          {0.62, {214, 78, 96}},
          {0.82, {252, 150, 84}},
          {1.0, {255, 226, 150}}});
    fill(pal, kSun, {{0.0, {250, 96, 92}}, {0.5, {255, 176, 90}}, {1.0, {255, 250, 206}}});
    fill(pal, kDayFar, {{0.0, {70, 34, 100}}, {0.6, {150, 70, 126}}, {1.0, {226, 128, 128}}});
    fill(pal, kDayNear, {{0.0, {20, 8, 40}}, {0.6, {72, 28, 78}}, {1.0, {200, 96, 96}}});
    fill(pal, kDayPlain, {{0.0, {14, 6, 34}}, {1.0, {96, 30, 84}}});
    fill(pal, kDayGrid, {{0.0, {90, 30, 96}}, {0.6, {238, 100, 140}}, {1.0, {255, 200, 150}}});
    fill(pal, kNightSky, {{0.0, {4, 5, 22}}, {0.45, {8, 16, 52}}, {0.8, {22, 44, 96}}, {1.0, {46, 82, 128}}});
    fill(pal, kAurora, {{0.0, {8, 16, 50}}, {0.3, {26, 92, 112}}, {0.65, {48, 210, 130}}, {1.0, {200, 255, 214}}});
    fill(pal, kStars, {{0.0, {60, 70, 120}}, {1.0, {255, 255, 255}}});
    fill(pal, kMoon, {{0.0, {70, 80, 126}}, {0.5, {180, 186, 204}}, {1.0, {255, 252, 226}}});
    fill(pal, kNightFar, {{0.0, {10, 16, 44}}, {0.6, {40, 60, 104}}, {1.0, {170, 190, 226}}});
    fill(pal, kNightNear, {{0.0, {3, 4, 16}}, {1.0, {66, 96, 130}}});
    fill(pal, kNightPlain, {{0.0, {2, 4, 14}}, {1.0, {14, 28, 54}}});
    fill(pal, kNightGrid, {{0.0, {16, 40, 78}}, {0.6, {60, 170, 220}}, {1.0, {200, 250, 255}}});
}

// The two mountain ranges: the row of each column's summit line.
struct Ridges {
    std::vector<double> far, near;
};

Ridges ridges() {
    Ridges r;
    const std::vector<double> f = art::midpointLine(kDuskWidth, 40, 0.55, 901);
    const std::vector<double> n = art::midpointLine(kDuskWidth, 34, 0.6, 907);
    for (int x = 0; x < kDuskWidth; ++x) {
        // Lower toward the middle: a valley that leaves the sun (and moon) room.
        const double valley = 0.35 + 0.65 * std::pow(std::fabs(x - 160.0) / 160.0, 0.8);
        r.far.push_back(kHorizon - 8 - valley * (34 + f[static_cast<size_t>(x)]));
        r.near.push_back(kHorizon - 2 - valley * (16 + 0.6 * n[static_cast<size_t>(x)]));
    }
    return r;
}

// Curtains of the aurora: brightest along a wavering lower edge, fading
// upward in rays.  0..1.
double aurora(int x, int y) {
    const double u = x / static_cast<double>(kDuskWidth);
    double best = 0;
    struct Curtain {
        double base, swing, height, phase, strength;
        uint64_t seed;
    };
    static const Curtain curtains[] = {{80, 16, 22, 0.4, 1.0, 31}, {58, 10, 16, 2.1, 0.55, 37}};
    for (const Curtain& c : curtains) {
        const double edge = c.base + c.swing * std::sin(u * 5.1 + c.phase) + 5 * std::sin(u * 13.7 + 2 * c.phase);
        const art::Fbm rays{16, 3, 0.55, c.seed};
        const double ray = 0.55 + 0.45 * art::fbm(u, 0.5, rays);
        const double reach = c.height * (0.3 + ray);
        double v;
        if (y > edge)
            v = std::exp(-(y - edge) * 0.6);
        else
            v = std::exp(-(edge - y) / reach);
        // Fades out toward both sides of the sky.
        const double side = art::smoothstep(0.0, 0.25, u) * art::smoothstep(1.0, 0.7, u) * art::smoothstep(12.0, 50.0, y);
        best = std::max(best, v * ray * c.strength * side);
    }
    return std::clamp(best, 0.0, 1.0);
}

// The sun by day and the moon by night, both low over the valley.
constexpr double kSunX = 160, kSunY = kHorizon - 40, kSunR = 36;
constexpr double kNightMoonX = 246, kNightMoonY = 38, kNightMoonR = 12;
constexpr art::Fbm kRock{10, 4, 0.5, 77};
constexpr art::Fbm kMare{6, 3, 0.5, 91};

// The evening sky at height t (0 top, 1 horizon): a glow round the sun and
// the sun, cut by bands that widen toward its lower edge.
uint8_t daySky(int x, int y, double t) {
    const double glow = 0.18 * std::exp(-std::hypot(x - kSunX, (y - kSunY) * 1.6) / 60.0);
    uint8_t v = shade(kDaySky, t + glow, x, y);
    const double ds = std::hypot(x + 0.5 - kSunX, y + 0.5 - kSunY) - kSunR;
    const double below = (y - (kSunY - 4)) / (kSunR + 4);
    const bool gap = below > 0 && std::fmod(y - (kSunY - 4), 7.0) < 1 + below * 4;
    if (ds < 0.5 && !gap && art::coverage(ds) > art::bayer8(x, y) * 0.999)
        v = shade(kSun, 1 - (y - (kSunY - kSunR)) / (2 * kSunR), x, y);
    return v;
}

// The night sky at height t: the moon's halo, the aurora and the moon, lit
// from the lower left where the sun went down, with grey seas.
uint8_t nightSky(int x, int y, double t) {
    const double halo = 0.3 * std::exp(-std::hypot(x - kNightMoonX, y - kNightMoonY) / 22.0);
    uint8_t v = shade(kNightSky, t * 0.85 + halo, x, y);
    const double a = aurora(x, y);
    if (a * (kAurora.count - 1) > 0.5) v = shade(kAurora, a, x, y);
    const double dm = std::hypot(x + 0.5 - kNightMoonX, y + 0.5 - kNightMoonY) - kNightMoonR;
    if (dm < 0.5) {
        const double nx = (x + 0.5 - kNightMoonX) / kNightMoonR, ny = (y + 0.5 - kNightMoonY) / kNightMoonR;
        const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        const double lambert = std::max(0.0, -0.35 * nx + 0.2 * ny + 0.9 * nz);
        const double seas = 0.18 * art::smoothstep(0.0, 0.4, art::fbm(x / 64.0, y / 64.0, kMare));
        if (art::coverage(dm) > art::bayer8(x, y)) v = shade(kMoon, 0.2 + 0.8 * lambert - seas, x, y);
    }
    return v;
}

// The far range and the near range in front of it, over the sky value `v`.
uint8_t mountains(uint8_t v, int x, int y, const Ridges& r, bool night) {
    const size_t col = static_cast<size_t>(x);
    const double ridgeFar = r.far[col], ridgeNear = r.near[col];
    // Spurs run down from the summits: the slope of the summit line,
    // taken over a span that widens with the depth below it, tells
    // which way the face under it turns.
    auto slope = [&](const std::vector<double>& line, double depth) {
        const int w = 1 + static_cast<int>(depth * 0.6);
        const int a = std::max(0, x - w), b = std::min(kDuskWidth - 1, x + w);
        return (line[static_cast<size_t>(b)] - line[static_cast<size_t>(a)]) / std::max(1, b - a) * 2.5;
    };
    const double streaks = art::fbm(x / 320.0, y / 40.0, kRock) * 0.5 + 0.5;
    if (y >= ridgeFar) {
        const double depth = y - ridgeFar;
        const double slopeFar = slope(r.far, depth);
        // Day: lit from behind, a warm rim on the crest; night: the
        // moon from the upper right lights slopes that face it.
        const double facing = night ? std::clamp(slopeFar * 0.8, -1.0, 1.0)
                                    : std::clamp((x < kSunX ? 1 : -1) * slopeFar * 0.8, -1.0, 1.0);
        const double haze = art::smoothstep(ridgeFar, kHorizon, y);
        // A thin bright crest, then the face by its turn, hazier lower down.
        const double crest = depth < 1.5 ? 0.35 : 0.0;
        const double lvl = night ? 0.2 + 0.5 * std::max(0.0, facing) * std::exp(-depth / 14.0) + crest * 0.8 +
                                       0.08 * streaks + 0.2 * haze
                                 : 0.15 + crest + 0.25 * facing + 0.08 * streaks + 0.45 * haze;
        v = shade(night ? kNightFar : kDayFar, lvl, x, y);
    }
    if (y >= ridgeNear) {
        const double depth = y - ridgeNear;
        const double slopeNear = slope(r.near, depth);
        const double facing = night ? std::clamp(slopeNear * 0.4, -1.0, 1.0)
                                    : std::clamp((x < kSunX ? 1 : -1) * slopeNear * 0.4, -1.0, 1.0);
        const double lvl = 0.6 * std::exp(-depth / 3.0) + 0.25 * facing + 0.08 * streaks;
        v = shade(night ? kNightNear : kDayNear, lvl, x, y);
    }
    return v;
}

// The plain below the horizon: a glow along the horizon and a grid in perspective.
uint8_t plain(int x, int y, bool night) {
    const double dy = y - kHorizon + 0.5;
    const double gx = (x + 0.5 - 160.0) / dy * 4.0;  // across, in grid cells
    const double gz = 60.0 / dy;                     // into the distance
    const double footX = 4.0 / dy, footZ = 60.0 / (dy * dy);
    // A line covers the pixel by how close it passes; lines closer
    // together than a few pixels fade into the haze.
    const double lineX = std::max(0.0, 1 - std::fabs(gx - std::round(gx)) / footX / 0.9) * art::smoothstep(0.25, 0.12, footX);
    const double lineZ = std::max(0.0, 1 - std::fabs(gz - std::round(gz)) / footZ / 0.9) * art::smoothstep(0.25, 0.1, footZ);
    const double line = std::max(lineX, lineZ);
    // The sun (or the moon) mirrored on the plain as a soft column.
    const double srcX = night ? kNightMoonX : kSunX;
    const double glow = std::exp(-dy / (night ? 10.0 : 18.0)) +
                        (night ? 0.5 : 0.8) * std::exp(-std::fabs(x - srcX) / 14.0) * std::exp(-dy / 30.0);
    uint8_t v = shade(night ? kNightPlain : kDayPlain, glow, x, y);
    if (line > 0.25) v = shade(night ? kNightGrid : kDayGrid, line * (0.5 + 0.5 * glow) + 0.15, x, y);
    return v;
}

// Stars of the night sky, clear of the mountains, the moon and the aurora.
void drawNightStars(art::Canvas& c, const Ridges& r) {
    art::Rng rng(4242);
    // Position and brightness.
    std::vector<std::array<double, 3>> stars;
    for (int k = 0; k < 260; ++k) {
        const double sx = rng.uniform() * kDuskWidth, sy = rng.uniform() * (kHorizon - 20);
        const double b = std::pow(rng.uniform(), 3.0);
        stars.push_back({sx, sy, b});
    }
    for (const auto& s : stars) {
        const int sx = static_cast<int>(s[0]), sy = static_cast<int>(s[1]);
        if (sy >= r.far[static_cast<size_t>(sx)] - 1) continue;
        if (std::hypot(sx - kNightMoonX, sy - kNightMoonY) < kNightMoonR + 6) continue;
        if (aurora(sx, sy) > 0.35) continue;
        c.at(sx, sy) = shade(kStars, 0.3 + 0.7 * s[2], sx, sy);
        if (s[2] > 0.45)  // the brightest few get short spikes
            for (int k : {-1, 1}) {
                c.set(sx + k, sy, shade(kStars, s[2] * 0.4, sx + k, sy));
                c.set(sx, sy + k, shade(kStars, s[2] * 0.4, sx, sy + k));
            }
    }
}

void drawDusk(art::Canvas& c, bool night) {
    const Ridges r = ridges();
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < kDuskWidth; ++x) {
            if (y < kHorizon) {
                const double t = std::pow(std::clamp(y / static_cast<double>(kHorizon), 0.0, 1.0), 1.4);
                c.at(x, y) = mountains(night ? nightSky(x, y, t) : daySky(x, y, t), x, y, r, night);
            } else {
                c.at(x, y) = plain(x, y, night);
            }
        }
    if (night) drawNightStars(c, r);
}

// ---- the closing picture: a bear waving under the moon ------------------
constexpr int kBearWidth = 320, kBearHeight = 200;
constexpr Range kBSky{1, 47}, kBMoon{48, 16}, kFur{64, 64}, kMuzzle{128, 32}, kDark{160, 16}, kSnow{176, 32},
    kScarf{208, 16}, kRimLight{224, 16}, kHills{240, 16};
constexpr int kGround = 150;  // the snow's far edge behind the bear

void bearPalette(art::Palette8& pal) {
    fill(pal, kBSky, {{0.0, {4, 4, 22}}, {0.5, {24, 20, 72}}, {0.85, {62, 44, 116}}, {1.0, {120, 96, 168}}});
    fill(pal, kBMoon, {{0.0, {110, 110, 160}}, {0.6, {220, 220, 226}}, {1.0, {255, 250, 228}}});
    art::fillRamp(pal, kFur.first, kFur.count, art::Ramp{0.065, 0.6, 0.04, 0.74, 0.4});
    art::fillRamp(pal, kMuzzle.first, kMuzzle.count, art::Ramp{0.09, 0.45, 0.22, 0.93, 0.35});
    fill(pal, kDark, {{0.0, {6, 4, 14}}, {0.75, {64, 56, 92}}, {1.0, {255, 255, 255}}});
    fill(pal, kSnow, {{0.0, {24, 30, 78}}, {0.5, {112, 130, 196}}, {1.0, {246, 248, 255}}});
    art::fillRamp(pal, kScarf.first, kScarf.count, art::Ramp{0.985, 0.78, 0.1, 0.72, 0.3});
    fill(pal, kRimLight, {{0.0, {110, 130, 200}}, {1.0, {236, 244, 255}}});
    fill(pal, kHills, {{0.0, {16, 18, 56}}, {0.6, {60, 66, 128}}, {1.0, {170, 180, 224}}});
}

// One rounded part of the bear: a shape given by its signed distance, raised
// into a dome of radius `r` on top of depth `z`.
struct Part {
    enum Kind { kEllipse, kCapsule } kind;
    double a, b, c, d, r;  // ellipse: cx, cy, rx, ry; capsule: ax, ay, bx, by, radius
    double z;
    const Range* material;
};

double partDistance(const Part& p, double x, double y) {
    return p.kind == Part::kEllipse ? art::sdEllipse(x, y, p.a, p.b, p.c, p.d)
                                    : art::sdCapsule(x, y, p.a, p.b, p.c, p.d, p.r);
}

double partRadius(const Part& p) { return p.kind == Part::kEllipse ? std::min(p.c, p.d) : p.r; }

// The bear's parts.  Back to front does not matter: the highest surface wins each pixel.
const std::vector<Part>& bearParts() {
    static const std::vector<Part> parts = {
        {Part::kEllipse, 126, 162, 22, 15, 0, 30, &kFur},  // feet
        {Part::kEllipse, 194, 162, 22, 15, 0, 30, &kFur},
        {Part::kEllipse, 124, 166, 11, 8, 0, 42, &kMuzzle},  // foot pads
        {Part::kEllipse, 196, 166, 11, 8, 0, 42, &kMuzzle},
        {Part::kEllipse, 160, 124, 50, 46, 0, 10, &kFur},     // body
        {Part::kEllipse, 160, 134, 30, 28, 0, 36, &kMuzzle},  // belly
        {Part::kCapsule, 118, 102, 110, 142, 13, 36, &kFur},  // arm down
        {Part::kCapsule, 202, 102, 234, 62, 12, 36, &kFur},   // arm waving
        {Part::kEllipse, 128, 42, 13, 13, 0, 30, &kFur},      // ears
        {Part::kEllipse, 192, 42, 13, 13, 0, 30, &kFur},
        {Part::kEllipse, 128, 43, 7, 7, 0, 38, &kMuzzle},
        {Part::kEllipse, 192, 43, 7, 7, 0, 38, &kMuzzle},
        {Part::kEllipse, 160, 72, 40, 35, 0, 40, &kFur},     // head
        {Part::kEllipse, 160, 87, 17, 12, 0, 68, &kMuzzle},  // muzzle
        {Part::kEllipse, 160, 81, 7, 5, 0, 78, &kDark},      // nose
        {Part::kEllipse, 143, 66, 4.5, 5, 0, 72, &kDark},    // eyes
        {Part::kEllipse, 177, 66, 4.5, 5, 0, 72, &kDark},
        {Part::kEllipse, 235, 60, 7, 8, 0, 44, &kMuzzle},      // its paw
        {Part::kCapsule, 124, 104, 196, 104, 8, 50, &kScarf},  // scarf round the neck
        {Part::kCapsule, 178, 108, 186, 142, 7, 56, &kScarf},  // and its loose end
    };
    return parts;
}

// The bear as a lit relief: each pixel's material (nullptr off the bear),
// its distance to the outline and its lighting.
struct BearRelief {
    std::vector<const Range*> material;
    std::vector<double> sd;
    art::Lit lit;
};

BearRelief bearRelief() {
    const int w = kBearWidth, h = kBearHeight;
    const size_t n = static_cast<size_t>(w) * h;
    BearRelief b;
    std::vector<double> height(n, 0.0);
    b.material.assign(n, nullptr);
    for (const Part& p : bearParts()) {
        const double r = partRadius(p);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = partDistance(p, x + 0.5, y + 0.5);
                if (d >= 0.5) continue;
                const double t = std::clamp((r + d) / r, 0.0, 1.0);
                const double top = p.z + r * std::sqrt(1 - t * t);
                const size_t i = static_cast<size_t>(y) * w + x;
                if (top > height[i] || !b.material[i]) {
                    height[i] = std::max(top, b.material[i] ? 0.0 : top);
                    b.material[i] = p.material;
                }
            }
    }
    art::Canvas mask(w, h, 0);
    for (size_t i = 0; i < n; ++i) mask.pixels[i] = b.material[i] != nullptr;
    b.sd = art::signedDistance(mask);
    // The sky side of the silhouette sinks to the ground so the edge rounds off.
    for (size_t i = 0; i < n; ++i)
        if (!b.material[i]) height[i] = 0;
    art::Light light;
    light.x = -0.6, light.y = -0.5, light.z = 0.65, light.ambient = 0.22, light.specular = 0.25, light.shininess = 18;
    b.lit = art::lightHeightMap(height, w, h, 0.6, light, false);
    return b;
}

constexpr double kBearMoonX = 160, kBearMoonY = 74, kBearMoonR = 60;
constexpr art::Fbm kFurNoise{24, 3, 0.5, 515};
constexpr art::Fbm kDrifts{3, 4, 0.5, 808};

// A few stars, each with a brightness 1..255 (0: none).
art::Canvas bearStars() {
    art::Rng rng(77);
    art::Canvas stars(kBearWidth, kBearHeight, 0);
    for (int k = 0; k < 120; ++k) {
        // None on row 0, which the fold stretches.
        const int sx = rng.below(kBearWidth), sy = 4 + rng.below(kGround - 24);
        stars.at(sx, sy) = static_cast<uint8_t>(1 + rng.below(255));
    }
    return stars;
}

// Behind the bear: sky with the moon's halo, a few stars, the moon, far
// snowy hills and the snowfield.
uint8_t bearBackdrop(int x, int y, const art::Canvas& stars, const std::vector<double>& hills) {
    const int w = kBearWidth, h = kBearHeight;
    const double dm = std::hypot(x + 0.5 - kBearMoonX, y + 0.5 - kBearMoonY);
    const double sky =
        std::pow(y / static_cast<double>(kGround), 1.6) * 0.8 + 0.35 * std::exp(-(dm - kBearMoonR) / 26.0);
    uint8_t v = shade(kBSky, sky, x, y);
    if (stars.at(x, y) && dm > kBearMoonR + 10) v = shade(kBMoon, stars.at(x, y) / 255.0, x, y);
    if (dm - kBearMoonR < 0.5 && art::coverage(dm - kBearMoonR) > art::bayer8(x, y)) {
        const double seas = 0.22 * art::smoothstep(0.05, 0.45, art::fbm(x / 128.0, y / 128.0, kDrifts));
        v = shade(kBMoon, 0.95 - 0.25 * (dm / kBearMoonR) * (dm / kBearMoonR) - seas, x, y);
    }
    const double hillTop = kGround - 14 - hills[static_cast<size_t>(x)] * 0.5 - 8 * std::sin(x * 0.012);
    if (y >= hillTop) {
        const double slope =
            hills[static_cast<size_t>(std::min(w - 1, x + 2))] - hills[static_cast<size_t>(std::max(0, x - 2))];
        v = shade(kHills, 0.75 * std::exp(-(y - hillTop) / 5.0) + 0.1 * slope + 0.15, x, y);
    }
    const double snowTop = kGround + 3 * std::sin(x * 0.03) + 2 * std::sin(x * 0.071 + 1);
    if (y >= snowTop) {
        // Drifts lit from the moon behind: brighter far, shadowed under the bear.
        const double drift = art::fbm(x / 320.0, (y - snowTop) / 90.0, kDrifts);
        const double shadow = std::exp(-std::pow((x - 160.0) / 90.0, 2) - std::pow((y - 170.0) / 14.0, 2));
        v = shade(kSnow, 0.78 - 0.3 * (y - snowTop) / (h - snowTop) + 0.18 * drift - 0.45 * shadow, x, y);
    }
    return v;
}

// A pixel of the bear: its material lit, the moonlight from behind catching
// the upper edge of the outline.
uint8_t bearSurface(const BearRelief& b, size_t i, int x, int y) {
    const Range& m = *b.material[i];
    double lvl = b.lit.diffuse[i] * 1.05 - 0.08 + b.lit.specular[i];
    if (&m == &kFur) lvl += 0.07 * art::fbm(x / 320.0, y / 200.0, kFurNoise);
    if (&m == &kDark) lvl = 0.15 + 0.5 * lvl;
    uint8_t v = shade(m, lvl, x, y);
    const double up = -b.lit.ny[i];
    if (b.sd[i] > -2.0 && up > 0.3)
        v = shade(kRimLight, 0.5 + 0.5 * up, x, y);
    else if (b.sd[i] > -0.5 && art::bayer8(x, y) > -b.sd[i] + 0.5)
        v = shade(kRimLight, 0.2, x, y);
    return v;
}

// The face: a smile under the nose and a glint in each eye.
void drawBearFace(art::Canvas& c) {
    for (int y = 84; y < 98; ++y)
        for (int x = 148; x < 173; ++x) {
            const double d = std::fabs(art::sdCircle(x + 0.5, y + 0.5, 160, 84, 8)) - 0.6;
            if (y + 0.5 > 87 && d < 0.5 && art::coverage(d) > art::bayer8(x, y) * 0.9) c.at(x, y) = kDark.first + 1;
        }
    for (const int ex : {141, 175}) {
        c.at(ex, 64) = static_cast<uint8_t>(kDark.first + kDark.count - 1);
        c.at(ex + 1, 64) = static_cast<uint8_t>(kDark.first + kDark.count - 3);
    }
}

void drawBearScene(art::Canvas& c) {
    const BearRelief bear = bearRelief();
    const std::vector<double> hills = art::midpointLine(kBearWidth, 26, 0.55, 313);
    const art::Canvas stars = bearStars();
    for (int y = 0; y < kBearHeight; ++y)
        for (int x = 0; x < kBearWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kBearWidth + x;
            c.at(x, y) = bear.material[i] && bear.sd[i] < 0.5 ? bearSurface(bear, i, x, y)
                                                             : bearBackdrop(x, y, stars, hills);
        }
    drawBearFace(c);
}

}  // namespace

std::vector<uint8_t> toPcx(const Picture& p) {
    return formats::encodePcx(p.pixels.width, p.pixels.height, p.pixels.pixels.data(), p.palette.rgb);
}

Picture porridge(int which) {
    Picture pic;
    pic.pixels = art::Canvas(kDuskWidth, which == 1 ? 240 : 200, 0);
    duskPalette(pic.palette);
    drawDusk(pic.pixels, which == 2);
    return pic;
}

Picture teddy() {
    Picture pic;
    pic.pixels = art::Canvas(kBearWidth, kBearHeight, 0);
    bearPalette(pic.palette);
    drawBearScene(pic.pixels);
    return pic;
}

}  // namespace generators
