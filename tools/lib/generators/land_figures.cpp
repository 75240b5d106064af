// The figures in front of the rays: a bear standing on a rock, greeting the
// light, with her cub beside her.  Everything around them is value 3, the
// key through which the turning rays show; the figures use entries 1..31.
#include <algorithm>
#include <cmath>

#include "art/art_kit.h"
#include "generators/content.h"

namespace generators {
namespace {

constexpr int kWidth = 320, kHeight = 270;
constexpr uint8_t kKey = 3;
constexpr int kFur0 = 4, kFurCount = 16;    // 4..19
constexpr int kRock0 = 20, kRockCount = 12; // 20..31

// Side view of a bear on its hind legs, facing right, reaching toward the light.
double standingBear(double px, double py, double x, double g) {
    using namespace art;
    double d = sdEllipse(px, py, x, g - 76, 30, 42);                                  // belly
    d = smoothUnion(d, sdEllipse(px, py, x + 2, g - 50, 28, 24), 8);                 // hips
    d = smoothUnion(d, sdCircle(px, py, x + 6, g - 110, 22), 10);                    // chest
    d = smoothUnion(d, sdCircle(px, py, x + 14, g - 134, 15), 6);                    // head
    d = smoothUnion(d, sdTaperedCapsule(px, py, x + 20, g - 132, x + 38, g - 128, 8, 5.5), 3);  // snout
    d = std::min(d, sdCircle(px, py, x + 5, g - 147, 5));                            // ears
    d = std::min(d, sdCircle(px, py, x + 15, g - 149, 4.5));
    d = smoothUnion(d, sdTaperedCapsule(px, py, x - 2, g - 46, x - 2, g - 8, 14, 10), 4);  // legs
    d = smoothUnion(d, sdTaperedCapsule(px, py, x + 12, g - 44, x + 15, g - 8, 13, 9), 4);
    d = std::min(d, sdEllipse(px, py, x + 6, g - 5, 15, 5));  // feet
    d = std::min(d, sdEllipse(px, py, x + 22, g - 5, 12, 5));
    d = smoothUnion(d, sdTaperedCapsule(px, py, x + 14, g - 104, x + 50, g - 110, 10, 7), 5);  // reaching arm
    d = smoothUnion(d, sdCircle(px, py, x + 54, g - 111, 6.5), 2);                            // paw
    d = smoothUnion(d, sdTaperedCapsule(px, py, x - 4, g - 106, x + 10, g - 76, 10, 7), 4);   // other arm
    return d;
}

// A cub on all fours, facing right, feet on `g`, scale s.
double cub(double px, double py, double x, double g, double s) {
    using namespace art;
    const double by = g - 28 * s;
    double d = sdEllipse(px, py, x, by, 28 * s, 15 * s);
    d = smoothUnion(d, sdCircle(px, py, x + 14 * s, by - 8 * s, 12 * s), 5 * s);
    d = smoothUnion(d, sdCircle(px, py, x + 31 * s, by - 10 * s, 11 * s), 4 * s);
    d = smoothUnion(d, sdEllipse(px, py, x + 42 * s, by - 6 * s, 8 * s, 5.5 * s), 2 * s);
    d = std::min(d, sdCircle(px, py, x + 26 * s, by - 21 * s, 4 * s));
    d = std::min(d, sdCircle(px, py, x + 35 * s, by - 21 * s, 3.5 * s));
    d = smoothUnion(d, sdTaperedCapsule(px, py, x + 18 * s, by + 4 * s, x + 22 * s, g - 3 * s, 8 * s, 5.5 * s), 2 * s);
    d = smoothUnion(d, sdTaperedCapsule(px, py, x + 6 * s, by + 4 * s, x + 4 * s, g - 3 * s, 7 * s, 5.5 * s), 2 * s);
    d = smoothUnion(d, sdTaperedCapsule(px, py, x - 14 * s, by + 2 * s, x - 12 * s, g - 3 * s, 9 * s, 5.5 * s), 2 * s);
    d = smoothUnion(d, sdTaperedCapsule(px, py, x - 22 * s, by, x - 25 * s, g - 3 * s, 9 * s, 5.5 * s), 2 * s);
    return d;
}

constexpr double kBearX = 112, kBearFeet = 204;
constexpr double kCubX = 206, kCubFeet = 214;
constexpr double kRaysX = 0.9, kRaysY = -0.42;  // toward the rays, in the picture plane

void figuresPalette(art::Palette8& pal) {
    pal.set(1, 8, 6, 18);
    pal.set(2, 22, 16, 34);
    pal.set(kKey, 255, 0, 255);  // the key: the rays take its place
    art::Ramp fur;
    fur.hue = 0.06;
    fur.saturation = 0.38;
    fur.dark = 0.04;
    fur.light = 0.58;
    fur.shift = 0.4;
    art::fillRamp(pal, kFur0, kFurCount, fur);
    art::Ramp rock;
    rock.hue = 0.64;
    rock.saturation = 0.2;
    rock.dark = 0.06;
    rock.light = 0.84;
    rock.shift = 0.35;
    art::fillRamp(pal, kRock0, kRockCount, rock);
    // A loaded 0 is drawn as 5: give it 5's colour too.
    pal.set(0, pal.rgb[15], pal.rgb[16], pal.rgb[17]);
}

// The scene as signed distances (negative inside) and lighting: the rock, a
// slab across the bottom, higher on the left, with a boulder under the bear;
// the bodies inflated from their outlines, the rock with cracks and facets.
struct Figures {
    std::vector<double> rockD, bearD;
    art::Lit rockLit, bearLit;
};

Figures figures() {
    Figures f;
    const std::vector<double> edge = art::midpointLine(kWidth, 14, 0.5, 808);
    f.rockD.resize(static_cast<size_t>(kWidth) * kHeight);
    f.bearD.resize(f.rockD.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double top = 216 + edge[static_cast<size_t>(x)] - 18 * std::exp(-std::pow((x - 20) / 50.0, 2));
            double r = top - py;
            r = art::smoothUnion(r, art::sdEllipse(px, py, kBearX + 8, kBearFeet + 28, 62, 28), 10);
            r = art::smoothUnion(r, art::sdEllipse(px, py, kCubX + 4, kCubFeet + 22, 46, 20), 10);
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            f.rockD[i] = r;
            f.bearD[i] = std::min(standingBear(px, py, kBearX, kBearFeet + 1), cub(px, py, kCubX, kCubFeet + 1, 0.9));
        }
    const art::Fbm facets{6, 4, 0.5, 17};
    std::vector<double> bearH(f.rockD.size()), rockH(f.rockD.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            bearH[i] = std::sqrt(std::max(0.0, -f.bearD[i]) * 10.0);
            rockH[i] = std::sqrt(std::max(0.0, -f.rockD[i]) * 6.0) + 9 * art::ridged(x / 320.0, y / 270.0, facets);
        }
    art::Light light;  // the rays' centre lies to the right of the figures
    light.x = 0.75;
    light.y = -0.35;
    light.z = 0.55;
    light.ambient = 0.12;
    light.specular = 0.35;
    f.bearLit = art::lightHeightMap(bearH, kWidth, kHeight, 1.0, light, false);
    f.rockLit = art::lightHeightMap(rockH, kWidth, kHeight, 1.0, light, false);
    return f;
}

// A fur pixel, rim-lit on the edges that face the rays, with a dark outline
// on the shadow side.
uint8_t furPixel(const Figures& f, size_t i, int x, int y) {
    constexpr art::Fbm furNoise{24, 3, 0.5, 29};
    double t = 0.62 * f.bearLit.diffuse[i] + 0.3 * f.bearLit.specular[i];
    t += 0.07 * art::fbm(x / 320.0 * 1.25, y / 270.0 * 0.6, furNoise);
    const double facing = f.bearLit.nx[i] * kRaysX + f.bearLit.ny[i] * kRaysY;
    if (f.bearD[i] > -2.2 && facing > 0.25) t += 0.45;
    if (f.bearD[i] > -1.0 && facing < -0.1) return 1;
    return static_cast<uint8_t>(kFur0 + std::clamp(art::dither(std::clamp(t, 0.0, 1.0) * (kFurCount - 1), x, y), 0,
                                                   kFurCount - 1));
}

// A rock pixel, shaded under the figures and darkening into the ground.
uint8_t rockPixel(const Figures& f, size_t i, int x, int y) {
    double t = 0.9 * f.rockLit.diffuse[i] + 0.25 * f.rockLit.specular[i];
    t *= 0.45 + 0.55 * art::smoothstep(0, 10, f.bearD[i]);
    t *= 1 - 0.45 * art::smoothstep(10, 60, -f.rockD[i]);
    if (f.rockD[i] > -1.0 && f.rockLit.nx[i] * kRaysX + f.rockLit.ny[i] * kRaysY < 0) return 2;
    return static_cast<uint8_t>(kRock0 + std::clamp(art::dither(std::clamp(t, 0.0, 1.0) * (kRockCount - 1), x, y), 0,
                                                    kRockCount - 1));
}

// Eyes and noses in the darkest fur.
void drawFaces(art::Canvas& c) {
    const double dots[][3] = {{kBearX + 22, kBearFeet - 137, 1.6},
                              {kBearX + 40, kBearFeet - 128, 2.6},
                              {kCubX + 34 * 0.9, kCubFeet - 28 * 0.9 - 13 * 0.9, 1.2},
                              {kCubX + 48 * 0.9, kCubFeet - 28 * 0.9 - 7 * 0.9, 1.8}};
    for (const auto& d : dots)
        for (int y = static_cast<int>(d[1] - 3); y <= d[1] + 3; ++y)
            for (int x = static_cast<int>(d[0] - 3); x <= d[0] + 3; ++x)
                if (art::sdCircle(x + 0.5, y + 0.5, d[0], d[1], d[2]) < 0) c.at(x, y) = 1;
}

}  // namespace

Picture bearsInFront() {
    Picture pic;
    pic.pixels = art::Canvas(kWidth, kHeight, kKey);
    figuresPalette(pic.palette);
    const Figures f = figures();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            if (f.bearD[i] < 0)
                pic.pixels.at(x, y) = furPixel(f, i, x, y);
            else if (f.rockD[i] < 0)
                pic.pixels.at(x, y) = rockPixel(f, i, x, y);
        }
    drawFaces(pic.pixels);
    return pic;
}

}  // namespace generators
