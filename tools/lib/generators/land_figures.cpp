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

double smoothstep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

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

}  // namespace

Picture bearsInFront() {
    Picture pic;
    pic.pixels = art::Canvas(kWidth, kHeight, kKey);
    art::Palette8& pal = pic.palette;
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

    // The rock: a slab across the bottom, higher on the left, with a
    // boulder under the bear.
    const std::vector<double> edge = art::midpointLine(kWidth, 14, 0.5, 808);
    const double bearX = 112, bearFeet = 204;
    const double cubX = 206, cubFeet = 214;
    std::vector<double> rockD(static_cast<size_t>(kWidth) * kHeight), bearD(rockD.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double top = 216 + edge[static_cast<size_t>(x)] - 18 * std::exp(-std::pow((x - 20) / 50.0, 2));
            double r = top - py;
            r = art::smoothUnion(r, art::sdEllipse(px, py, bearX + 8, bearFeet + 28, 62, 28), 10);
            r = art::smoothUnion(r, art::sdEllipse(px, py, cubX + 4, cubFeet + 22, 46, 20), 10);
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            rockD[i] = r;
            bearD[i] = std::min(standingBear(px, py, bearX, bearFeet + 1), cub(px, py, cubX, cubFeet + 1, 0.9));
        }
    // Bodies are inflated from their outlines; the rock gets cracks and facets.
    const art::Fbm facets{6, 4, 0.5, 17};
    const art::Fbm furNoise{24, 3, 0.5, 29};
    std::vector<double> bearH(rockD.size()), rockH(rockD.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            bearH[i] = std::sqrt(std::max(0.0, -bearD[i]) * 10.0);
            rockH[i] = std::sqrt(std::max(0.0, -rockD[i]) * 6.0) + 9 * art::ridged(x / 320.0, y / 270.0, facets);
        }
    art::Light light;  // the rays' centre lies to the right of the figures
    light.x = 0.75;
    light.y = -0.35;
    light.z = 0.55;
    light.ambient = 0.12;
    light.specular = 0.35;
    const art::Lit bearLit = art::lightHeightMap(bearH, kWidth, kHeight, 1.0, light, false);
    const art::Lit rockLit = art::lightHeightMap(rockH, kWidth, kHeight, 1.0, light, false);
    const double lx = 0.9, ly = -0.42;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            uint8_t& out = pic.pixels.at(x, y);
            if (bearD[i] < 0) {
                double t = 0.62 * bearLit.diffuse[i] + 0.3 * bearLit.specular[i];
                t += 0.07 * art::fbm(x / 320.0 * 1.25, y / 270.0 * 0.6, furNoise);
                // Rim light on the edges that face the rays.
                const double facing = bearLit.nx[i] * lx + bearLit.ny[i] * ly;
                if (bearD[i] > -2.2 && facing > 0.25) t += 0.45;
                if (bearD[i] > -1.0 && facing < -0.1) {
                    out = 1;  // dark outline on the shadow side
                    continue;
                }
                out = static_cast<uint8_t>(kFur0 + std::clamp(art::dither(std::clamp(t, 0.0, 1.0) * (kFurCount - 1), x, y), 0, kFurCount - 1));
            } else if (rockD[i] < 0) {
                double t = 0.9 * rockLit.diffuse[i] + 0.25 * rockLit.specular[i];
                t *= 0.45 + 0.55 * smoothstep(0, 10, bearD[i]);  // the figures shade the rock under them
                t *= 1 - 0.45 * smoothstep(10, 60, -rockD[i]);   // and it darkens into the ground
                if (rockD[i] > -1.0 && rockLit.nx[i] * lx + rockLit.ny[i] * ly < 0) {
                    out = 2;
                    continue;
                }
                out = static_cast<uint8_t>(kRock0 + std::clamp(art::dither(std::clamp(t, 0.0, 1.0) * (kRockCount - 1), x, y), 0, kRockCount - 1));
            }
        }
    // Eyes and noses in the darkest fur.
    const double dots[][3] = {{bearX + 22, bearFeet - 137, 1.6}, {bearX + 40, bearFeet - 128, 2.6},
                              {cubX + 34 * 0.9, cubFeet - 28 * 0.9 - 13 * 0.9, 1.2}, {cubX + 48 * 0.9, cubFeet - 28 * 0.9 - 7 * 0.9, 1.8}};
    for (const auto& d : dots)
        for (int y = static_cast<int>(d[1] - 3); y <= d[1] + 3; ++y)
            for (int x = static_cast<int>(d[0] - 3); x <= d[0] + 3; ++x)
                if (art::sdCircle(x + 0.5, y + 0.5, d[0], d[1], d[2]) < 0) pic.pixels.at(x, y) = 1;
    return pic;
}

}  // namespace generators
