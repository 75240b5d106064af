// The shared drawing pieces: textures made from the noise must join at both
// edges, the distance transform must be exact, dithering must keep the
// average level, and the ramps must lean the way the palettes rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "art/art_kit.h"

namespace {

// Because fbmField wraps at n, column n-1 borders column 0 and row n-1 borders row 0; the largest
// jump across either seam must stay within 5% of the largest jump between horizontal neighbours
// inside.
TEST(ArtNoise, FieldsJoinThemselvesAcrossBothEdges) {
    // Neighbouring pixels across the seam differ no more than neighbours inside.
    struct Case {
        art::Fbm f;
        bool ridge;
    };
    const Case cases[] = {{{4, 5, 0.5, 11}, false}, {{3, 6, 0.6, 12}, true}, {{8, 3, 0.45, 13}, false}};
    for (const Case& c : cases) {
        const int n = 128;
        const std::vector<double> v = art::fbmField(n, c.f, c.ridge);
        auto at = [&](int x, int y) { return v[static_cast<size_t>(y) * n + x]; };
        double inside = 0, seam = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x + 1 < n; ++x) inside = std::max(inside, std::fabs(at(x + 1, y) - at(x, y)));
        for (int y = 0; y < n; ++y) seam = std::max(seam, std::fabs(at(0, y) - at(n - 1, y)));
        for (int x = 0; x < n; ++x) seam = std::max(seam, std::fabs(at(x, 0) - at(x, n - 1)));
        EXPECT_LE(seam, inside * 1.05) << "period " << c.f.period << " ridge " << c.ridge;
        // A flat field would pass the seam check trivially, so some neighbours must differ.
        EXPECT_GT(inside, 0.0);
    }
}

TEST(ArtNoise, PeriodicInTheLatticeAndNotConstant) {
    double lo = 1, hi = -1;
    for (int i = 0; i < 200; ++i) {
        const double x = i * 0.173, y = i * 0.291;
        // Shifting the point by (5, -10) must leave gradientNoise with the arguments 5 and 3
        // unchanged, and a shift of (1, 2) must leave fbm unchanged, both to 1e-9.
        EXPECT_NEAR(art::gradientNoise(x, y, 5, 3), art::gradientNoise(x + 5, y - 10, 5, 3), 1e-9);
        const double u = i * 0.0137, v = i * 0.0071;
        const art::Fbm f{4, 5, 0.5, 9};
        EXPECT_NEAR(art::fbm(u, v, f), art::fbm(u + 1, v + 2, f), 1e-9);
        lo = std::min(lo, art::fbm(u, v, f));
        hi = std::max(hi, art::fbm(u, v, f));
    }
    // Over the 200 samples fbm must span more than 0.3, which rules out a constant, and stay
    // within -1 to 1.
    EXPECT_GT(hi - lo, 0.3);
    EXPECT_GE(lo, -1.0);
    EXPECT_LE(hi, 1.0);
}

// Every pixel, stored as y * width + x, must hold the exact Euclidean distance to the nearest set
// pixel; the mask mixes lone points, one on the top edge, with a four-pixel run on row 10.
TEST(ArtDistance, MatchesBruteForceOnASmallMask) {
    art::Canvas mask(23, 17, 0);
    mask.at(3, 4) = 1;
    mask.at(20, 15) = 1;
    mask.at(11, 0) = 1;
    for (int x = 6; x < 10; ++x) mask.at(x, 10) = 1;
    const std::vector<double> d = art::distanceToSet(mask);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            double best = std::numeric_limits<double>::infinity();
            for (int j = 0; j < mask.height; ++j)
                for (int i = 0; i < mask.width; ++i)
                    if (mask.at(i, j)) best = std::min(best, std::hypot(i - x, j - y));
            ASSERT_NEAR(d[static_cast<size_t>(y) * mask.width + x], best, 1e-9) << x << "," << y;
        }
}

// The disc has radius 20 about (32, 32), measured from pixel centres, so pixel (0, 0) lies
// hypot(31.5, 31.5) ≈ 44.55 from the centre and should read about 24.55, within one pixel.
TEST(ArtDistance, SignedDistanceOfADiscFollowsItsRadius) {
    art::Canvas mask(64, 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (std::hypot(x + 0.5 - 32, y + 0.5 - 32) <= 20) mask.at(x, y) = 1;
    const std::vector<double> s = art::signedDistance(mask);
    for (int y = 0; y < 64; y += 3)
        for (int x = 0; x < 64; x += 3) {
            const double want = std::hypot(x + 0.5 - 32, y + 0.5 - 32) - 20;
            EXPECT_NEAR(s[static_cast<size_t>(y) * 64 + x], want, 1.0) << x << "," << y;
        }
}

// Each pixel takes the floor or the floor plus one, and the 64 must average within 1/64 of the
// level: 12.015625 is 12 + 1/64, met exactly by one pixel at 13.
TEST(ArtDither, AnEightByEightTileAveragesToTheLevel) {
    for (double level : {0.0, 0.3, 2.5, 7.98, 12.015625, 100.75}) {
        double sum = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int q = art::dither(level, x, y);
                EXPECT_TRUE(q == std::floor(level) || q == std::floor(level) + 1);
                sum += q;
            }
        EXPECT_NEAR(sum / 64, level, 1.0 / 64 + 1e-12) << level;
    }
}

TEST(ArtShapes, SignsAndCoverage) {
    struct Case {
        const char* name;
        double inside, outside;
    };
    const Case cases[] = {
        {"circle", art::sdCircle(1, 1, 0, 0, 2), art::sdCircle(3, 0, 0, 0, 2)},
        {"box", art::sdBox(0, 0, 0, 0, 3, 2, 1), art::sdBox(5, 0, 0, 0, 3, 2, 1)},
        {"capsule", art::sdCapsule(5, 1, 0, 0, 10, 0, 2), art::sdCapsule(5, 3, 0, 0, 10, 0, 2)},
        {"tapered", art::sdTaperedCapsule(9, 2.5, 0, 0, 10, 0, 1, 3), art::sdTaperedCapsule(1, 2.5, 0, 0, 10, 0, 1, 3)},
        {"triangle", art::sdTriangle(1, 1, 0, 0, 4, 0, 0, 4), art::sdTriangle(3, 3, 0, 0, 4, 0, 0, 4)},
        {"ellipse", art::sdEllipse(3, 0, 0, 0, 4, 1), art::sdEllipse(0, 1.5, 0, 0, 4, 1)},
    };
    // One unit deeper than the inside point, coverage must be exactly 1; one unit beyond the
    // outside point, exactly 0.
    for (const Case& c : cases) {
        EXPECT_LT(c.inside, 0) << c.name;
        EXPECT_GT(c.outside, 0) << c.name;
        EXPECT_EQ(art::coverage(c.inside - 1), 1.0) << c.name;
        EXPECT_EQ(art::coverage(c.outside + 1), 0.0) << c.name;
    }
    // The point (3, 0) is one unit outside a radius-2 circle at the origin; the ellipse reading at
    // (5, 0) is only held to within 0.05 of 1.
    EXPECT_NEAR(art::sdCircle(3, 0, 0, 0, 2), 1.0, 1e-12);
    EXPECT_NEAR(art::sdEllipse(5, 0, 0, 0, 4, 1), 1.0, 0.05);
    // The fillet only ever adds to the union.
    EXPECT_LE(art::smoothUnion(1.0, 1.2, 0.5), 1.0);
    // With distances 1 and 5 far apart for a blend of 0.5, the union is exactly the smaller.
    EXPECT_DOUBLE_EQ(art::smoothUnion(1.0, 5.0, 0.5), 1.0);
}

TEST(ArtRamp, DarkEndLeansBlueLightEndLeansYellow) {
    const art::Ramp ramp{0.0, 0.7, 0.1, 0.9, 0.5};  // a red ramp
    const art::Colour dark = art::rampColour(ramp, 0.05), light = art::rampColour(ramp, 0.95);
    const art::Colour mid = art::rampColour(ramp, 0.5);
    EXPECT_GT(dark.b, dark.g);   // toward violet
    EXPECT_GT(light.g, light.b);  // toward orange
    EXPECT_LT(dark.r + dark.g + dark.b, mid.r + mid.g + mid.b);
    EXPECT_LT(mid.r + mid.g + mid.b, light.r + light.g + light.b);
    art::Palette8 pal;
    art::fillRamp(pal, 10, 20, ramp);
    // Entries 10 to 29 are checked, three bytes each in rgb, each at least as bright in r + g + b
    // as the one before.
    for (int i = 11; i < 30; ++i) {
        const int a = pal.rgb[3 * (i - 1)] + pal.rgb[3 * (i - 1) + 1] + pal.rgb[3 * (i - 1) + 2];
        const int b = pal.rgb[3 * i] + pal.rgb[3 * i + 1] + pal.rgb[3 * i + 2];
        EXPECT_GE(b, a) << i;
    }
}

// The light lies along (-1, 0, 1): flat ground has normal (0, 0, 1), so diffuse is 1/√2 ≈ 0.707; a
// height rising 1 per pixel tilts the normal onto the light's own direction, so diffuse is 1.
// Index 100 is pixel (4, 3), away from the border.
TEST(ArtLight, FlatGroundTakesTheLightsElevationAndSlopesFacingItAreBrighter) {
    const int w = 32, h = 32;
    std::vector<double> flat(w * h, 5.0), ramp(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ramp[static_cast<size_t>(y) * w + x] = x;  // rises to the right
    art::Light light;
    light.x = -1, light.y = 0, light.z = 1, light.ambient = 0;
    const art::Lit a = art::lightHeightMap(flat, w, h, 1.0, light, false);
    const art::Lit b = art::lightHeightMap(ramp, w, h, 1.0, light, false);
    EXPECT_NEAR(a.diffuse[100], std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(a.nz[100], 1.0, 1e-12);
    // Rising to the right faces left, toward a light on the left.
    EXPECT_NEAR(b.diffuse[100], 1.0, 1e-9);
}

TEST(ArtMidpoint, LineHasTheWidthAndStaysWithinItsAmplitude) {
    // The 320 values must vary by more than 5 but less than 2 * 40 / (1 - 0.55) ≈ 177.8, and the
    // same arguments must give the same line.
    const std::vector<double> line = art::midpointLine(320, 40, 0.55, 4);
    ASSERT_EQ(line.size(), 320u);
    double lo = 1e9, hi = -1e9;
    for (double v : line) lo = std::min(lo, v), hi = std::max(hi, v);
    EXPECT_GT(hi - lo, 5.0);
    EXPECT_LT(hi - lo, 2 * 40 / (1 - 0.55));
    EXPECT_EQ(art::midpointLine(320, 40, 0.55, 4), line);
}

}  // namespace
