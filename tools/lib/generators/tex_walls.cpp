// The tunnel walls: riveted hex plates (the main wall) and carved stone
// scales (the second wall).  Each is a height map lit from the upper left
// across its own wrapping edges, so the lit picture tiles like the heights.
#include <algorithm>
#include <cmath>

#include "generators/content.h"
#include "generators/textures.h"

namespace generators {
namespace {

using tex::kSize;
using tex::kTwoPi;

int wrap(int i, int n) { return ((i % n) + n) % n; }

// Lit heights to wall values 0..127: diffuse times the surface's own
// brightness and its cavity shading, plus the highlight.
Picture shadeWall(const std::vector<double>& height, const std::vector<double>& albedo, double scale,
                  const art::Palette8& palette) {
    art::Light light;
    light.ambient = 0.16;
    light.specular = 0.55;
    light.shininess = 20;
    const art::Lit lit = art::lightHeightMap(height, kSize, kSize, scale, light, true);
    Picture pic;
    pic.pixels = art::Canvas(kSize, kSize, 0);
    pic.palette = palette;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const size_t i = static_cast<size_t>(y) * kSize + x;
            const double s = lit.diffuse[i] * albedo[i] * 0.9 + lit.specular[i] * 0.75;
            pic.pixels.at(x, y) = tex::level(127 * std::pow(std::clamp(s, 0.0, 1.0), 0.95), x, y, 0, 127);
        }
    return pic;
}

}  // namespace

Picture tunnelPanels() {
    // Pointy-topped hex plates, eight across and ten rows down the tile (a
    // little squashed so the rows come out even), sunk into grooves.  Each
    // plate is plain with three rivets, or carries a raised boss, or a
    // round vent with a grille.
    constexpr int kCols = 8, kRows = 10;
    const double w = static_cast<double>(kSize) / kCols, s = static_cast<double>(kSize) / kRows;
    const double rIn = w / 2, rOut = rIn * 2 / std::sqrt(3.0);
    const double stretch = 1.5 * rOut / s;  // row spacing of a regular hex grid over ours
    const double groove = 1.3, bevel = 3.2;

    struct Plate {
        int kind;
        double tiltX, tiltY, albedo, rivetTurn;
    };
    std::vector<Plate> plates(kCols * kRows);
    art::Rng rng(4242);
    for (Plate& p : plates) {
        const int k = rng.below(8);
        p.kind = k < 4 ? 0 : (k < 6 ? 1 : 2);
        p.tiltX = 0.25 * rng.signedUnit();
        p.tiltY = 0.25 * rng.signedUnit();
        p.albedo = 0.82 + 0.18 * rng.uniform();
        p.rivetTurn = rng.below(2) / 6.0;
    }

    const art::FbmTable wear({8, 4, 0.5, 4243});
    const art::FbmTable scratchNoise({16, 3, 0.5, 4244});
    std::vector<double> height(static_cast<size_t>(kSize) * kSize), albedo(height.size());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // The nearest centre in the hex metric among the three rows about us.
            double bestE = -1e9, dx = 0, dy = 0;
            int bi = 0, bj = 0;
            const int j0 = static_cast<int>(std::floor(py / s));
            for (int j = j0 - 1; j <= j0 + 1; ++j) {
                const double off = (wrap(j, 2) ? w / 2 : 0);
                const int i = static_cast<int>(std::floor((px - off) / w));
                const double cx = (i + 0.5) * w + off, cy = (j + 0.5) * s;
                const double ex = px - cx, ey = (py - cy) * stretch;
                const double e = rIn - std::max(std::fabs(ex), 0.5 * std::fabs(ex) + 0.8660254 * std::fabs(ey));
                if (e > bestE) bestE = e, dx = ex, dy = ey, bi = i, bj = j;
            }
            const Plate& plate = plates[static_cast<size_t>(wrap(bj, kRows) * kCols + wrap(bi, kCols))];
            const double e = bestE;
            const double b = std::clamp((e - groove) / bevel, 0.0, 1.0);
            double h = e < groove ? 0.0 : 1.2 * (1 - (1 - b) * (1 - b));
            h += (plate.tiltX * dx + plate.tiltY * dy) / rIn * 0.3 * b;
            double a = plate.albedo * (0.5 + 0.5 * art::smoothstep(0, groove + 1.5, e));
            const double hm = rIn - e;  // hex metric from the centre
            if (plate.kind == 0) {
                for (int k = 0; k < 3; ++k) {
                    const double turn = 0.25 + k / 3.0 + plate.rivetTurn;
                    const double rx = 0.6 * rOut * std::cos(kTwoPi * turn), ry = -0.6 * rOut * std::sin(kTwoPi * turn);
                    const double d = std::hypot(dx - rx, dy - ry);
                    if (d < 2.6) h += 0.9 * std::sqrt(1 - (d / 2.6) * (d / 2.6));
                    else if (d < 3.6) a *= 0.75 + 0.25 * (d - 2.6);  // the rivet's ring of grime
                }
            } else if (plate.kind == 1) {
                const double e2 = rIn * 0.5 - hm;
                h += 0.55 * art::smoothstep(-1.5, 1.5, e2);
                if (std::fabs(e2 + 1.8) < 0.8) a *= 0.7;
            } else {
                const double dc = std::hypot(dx, dy);
                const double well = art::smoothstep(8.5, 6.5, dc);
                h -= 0.8 * well;
                if (dc < 6.5) {
                    h += 0.4 * art::smoothstep(0.35, 0.65, 0.5 + 0.5 * std::cos(kTwoPi * dy / 3.2));
                    a *= 0.75;
                }
            }
            const size_t at = static_cast<size_t>(y) * kSize + x;
            const double u = px / kSize, v = py / kSize;
            h += 0.06 * wear.fbm(u, v) * b - 0.12 * std::pow(scratchNoise.ridged(u, v), 8) * b;
            height[at] = h;
            albedo[at] = a;
        }
    return shadeWall(height, albedo, 2.4, tex::stripRow(1, 128));
}

Picture tunnelWaves() {
    // Stone scales in rows that overlap downward, each carved with three
    // concentric grooves: eight across, sixteen rows, every other row offset
    // by half a scale.
    constexpr int kCols = 8, kRows = 16;
    const double w = static_cast<double>(kSize) / kCols, s = static_cast<double>(kSize) / kRows;
    const double radius = 20;
    std::vector<double> shade(kCols * kRows);
    art::Rng rng(5151);
    for (double& v : shade) v = 0.8 + 0.2 * rng.uniform();

    const art::FbmTable grain({8, 5, 0.55, 5152});
    const art::FbmTable blot({4, 4, 0.5, 5153});
    std::vector<double> height(static_cast<size_t>(kSize) * kSize), albedo(height.size());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // The topmost row whose scale covers us lies over the ones below it.
            const int j0 = static_cast<int>(std::floor(py / s));
            double dx = 0, dy = 0, dist = 1e9;
            int bi = 0, bj = 0;
            for (int j = j0 - 2; j <= j0 + 1 && dist >= radius; ++j) {
                const double off = wrap(j, 2) ? w / 2 : 0;
                const int i = static_cast<int>(std::floor((px - off) / w));
                for (int k = i - 1; k <= i + 1; ++k) {
                    const double cx = (k + 0.5) * w + off, cy = (j + 0.5) * s;
                    const double d = std::hypot(px - cx, py - cy);
                    if (d < radius && d < dist) dist = d, dx = px - cx, dy = py - cy, bi = k, bj = j;
                }
            }
            const double e = radius - dist;  // in from the scale's edge
            // Each scale leans out toward its lower edge, which is rounded off.
            double h = (0.35 + 0.65 * (dy + radius) / (2 * radius)) * (0.2 + 0.8 * art::smoothstep(0, 3.5, e));
            const double ringPhase = std::fmod(dist, 5.0);
            if (dist > 4 && dist < radius - 4) h -= 0.12 * art::smoothstep(1.4, 0.2, std::fabs(ringPhase - 2.5));
            (void)dx;
            const size_t at = static_cast<size_t>(y) * kSize + x;
            const double u = px / kSize, v = py / kSize;
            h += 0.05 * grain.ridged(u, v);
            height[at] = h;
            albedo[at] = shade[static_cast<size_t>(wrap(bj, kRows) * kCols + wrap(bi, kCols))] *
                         (0.88 + 0.12 * blot.fbm(u, v)) * (0.55 + 0.45 * art::smoothstep(0, 2.5, e));
        }
    return shadeWall(height, albedo, 6.0, tex::stripRow(3, 128));
}

}  // namespace generators
