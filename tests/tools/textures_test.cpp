// The tunnel textures, smoke, clouds and palette strips as the scenes read
// them: they tile, keep to the values the pixel operations allow, and the
// strips change smoothly from row to row with lighter upper halves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "art/art_kit.h"
#include "generators/content.h"

namespace {

struct TextureCase {
    const char* name;
    std::function<generators::Picture()> make;
    int lo, hi;  // the values the scene allows
};

const std::vector<TextureCase>& textures() {
    static const std::vector<TextureCase> cases = {
        {"tunnel2 (rays, clear of the picture's 32 entries)", generators::tunnelRays, 32, 255},
        {"tunnel3 (main wall, bit 7 left to the highlight)", generators::tunnelPanels, 0, 127},
        {"tunnel4 (second wall)", generators::tunnelWaves, 0, 127},
        {"smoke (no 0)", generators::smoke, 1, 255},
        {"cloud1 (two layers doubled stay below 256)", [] { return generators::clouds(1); }, 0, 63},
        {"cloud2", [] { return generators::clouds(2); }, 0, 63},
    };
    return cases;
}

// Mean absolute difference between column c and column c + 1 (wrapping),
// or between rows when `rows` is set.
double pairDifference(const art::Canvas& t, int c, bool rows) {
    double sum = 0;
    for (int k = 0; k < 256; ++k) {
        const int a = rows ? t.at(k, c) : t.at(c, k);
        const int b = rows ? t.at(k, (c + 1) & 255) : t.at((c + 1) & 255, k);
        sum += std::abs(a - b);
    }
    return sum / 256;
}

TEST(Textures, JoinThemselvesAtBothEdges) {
    for (const TextureCase& tc : textures()) {
        SCOPED_TRACE(tc.name);
        const generators::Picture p = tc.make();
        ASSERT_EQ(p.pixels.width, 256);
        ASSERT_EQ(p.pixels.height, 256);
        for (bool rows : {false, true}) {
            double inner = 0;
            for (int c = 0; c < 255; ++c) inner = std::max(inner, pairDifference(p.pixels, c, rows));
            EXPECT_LE(pairDifference(p.pixels, 255, rows), inner) << (rows ? "last row to first" : "last column to first");
        }
    }
}

TEST(Textures, KeepToTheirValuesAndUseThem) {
    for (const TextureCase& tc : textures()) {
        SCOPED_TRACE(tc.name);
        const generators::Picture p = tc.make();
        const auto [mn, mx] = std::minmax_element(p.pixels.pixels.begin(), p.pixels.pixels.end());
        EXPECT_GE(*mn, tc.lo);
        EXPECT_LE(*mx, tc.hi);
        // A flat or washed-out texture would pass the bounds and show nothing.
        EXPECT_GE(*mx - *mn, (tc.hi - tc.lo) * 7 / 10);
    }
    // The rays' cores reach into the lighter half of the strip.
    const generators::Picture rays = generators::tunnelRays();
    const auto lit = std::count_if(rays.pixels.pixels.begin(), rays.pixels.pixels.end(), [](uint8_t v) { return v >= 128; });
    EXPECT_GT(lit, 65536 / 50);
    EXPECT_LT(lit, 65536 / 2);
}

TEST(Textures, CloudsReadWithRowsOf255BytesLookUpright) {
    // The zoom scene reads screen row a from byte 255a, 320 bytes on.
    const generators::Picture p = generators::clouds(1);
    const std::vector<uint8_t>& px = p.pixels.pixels;
    ASSERT_GE(px.size(), 255u * 255 + 320);
    auto view = [&](int x, int a) { return static_cast<int>(px[static_cast<size_t>(255 * (a & 255) + x)]); };
    // Clouds with no lean look alike along both diagonals; a picture drawn
    // for rows of 256 is seen leaning by one column per row.
    double down = 0, up = 0;
    for (int a = 1; a < 255; ++a)
        for (int x = 0; x < 319; ++x) {
            down += std::abs(view(x + 1, a + 1) - view(x, a));
            up += std::abs(view(x + 1, a - 1) - view(x, a));
        }
    EXPECT_LT(std::max(down, up) / std::min(down, up), 1.15);
    // Going from screen row 255 to row 0 shows no seam either.
    double inner = 0;
    for (int a = 0; a < 255; ++a) {
        double d = 0;
        for (int x = 0; x < 320; ++x) d += std::abs(view(x, a + 1) - view(x, a));
        inner = std::max(inner, d);
    }
    double wrapped = 0;
    for (int x = 0; x < 320; ++x) wrapped += std::abs(view(x, 0) - view(x, 255));
    EXPECT_LE(wrapped, inner);
}

// Strip `which`, entry i of row r, as RGB.
struct Strip {
    std::vector<uint8_t> rgb;
    explicit Strip(int which) : rgb(generators::paletteStrip(which)) {}
    const uint8_t* at(int r, int i) const { return &rgb[(static_cast<size_t>(r) * 256 + i) * 3]; }
    int luma(int r, int i) const { return 2 * at(r, i)[0] + 5 * at(r, i)[1] + at(r, i)[2]; }
};

TEST(PaletteStrips, RowsChangeSmoothlyAndUpperEntriesAreLighter) {
    for (int which = 1; which <= 3; ++which) {
        SCOPED_TRACE("pal" + std::to_string(which));
        const Strip s(which);
        ASSERT_EQ(s.rgb.size(), 256u * 256 * 3);
        int step = 0;
        for (int r = 0; r < 255; ++r)
            for (int i = 0; i < 768; ++i) step = std::max(step, std::abs(s.rgb[r * 768 + i] - s.rgb[(r + 1) * 768 + i]));
        EXPECT_LE(step, 8) << "the scene swings through the rows every second";
        for (int r = 0; r < 256; ++r)
            for (int i = 0; i < 128; ++i) {
                for (int k = 0; k < 3; ++k) ASSERT_GE(s.at(r, 128 + i)[k], s.at(r, i)[k]) << "row " << r << " entry " << i;
                ASSERT_GE(s.luma(r, 128 + i), std::min(8 * 255, s.luma(r, i) + 90)) << "row " << r << " entry " << i;
            }
        // The walls' ramps run from near black to light.
        if (which != 2) {
            EXPECT_LT(s.luma(128, 0), 80);
            EXPECT_GT(s.luma(128, 127), 1200);
        }
    }
}

TEST(PaletteStrips, SmokeStripIsABrightnessRampWhoseTintDrifts) {
    const Strip s(2);
    for (int r = 0; r < 256; ++r) {
        for (int i = 1; i < 256; ++i) ASSERT_GE(s.luma(r, i), s.luma(r, i - 1)) << "row " << r << " entry " << i;
        EXPECT_GT(s.luma(r, 255) - s.luma(r, 1), 1500) << "row " << r;
    }
    // Over the rows the smoke scene uses (11..71) the middle tones change tint.
    int drift = 0;
    for (int r = 12; r <= 71; ++r)
        for (int k = 0; k < 3; ++k) drift = std::max(drift, std::abs(s.at(r, 100)[k] - s.at(11, 100)[k]));
    EXPECT_GE(drift, 12);
}

TEST(Textures, SameBytesEveryTime) {
    for (const TextureCase& tc : textures()) {
        SCOPED_TRACE(tc.name);
        const generators::Picture a = tc.make(), b = tc.make();
        EXPECT_EQ(a.pixels.pixels, b.pixels.pixels);
        EXPECT_TRUE(std::equal(a.palette.rgb, a.palette.rgb + 768, b.palette.rgb));
    }
    for (int which = 1; which <= 3; ++which)
        EXPECT_EQ(generators::paletteStrip(which), generators::paletteStrip(which));
    EXPECT_EQ(generators::palDat(), generators::palDat());
}

TEST(ArtFbmTable, GivesExactlyTheValuesOfFbmAndRidged) {
    const art::Fbm cases[] = {{4, 5, 0.5, 11}, {3, 6, 0.6, 12}, {16, 3, 0.45, 13}};
    for (const art::Fbm& f : cases) {
        const art::FbmTable table(f);
        for (double u : {-1.37, -0.001, 0.0, 0.2501, 0.5, 0.99999, 1.0, 2.73})
            for (double v : {-0.6, 0.0, 0.33, 0.75, 1.5}) {
                EXPECT_EQ(table.fbm(u, v), art::fbm(u, v, f)) << u << ", " << v;
                EXPECT_EQ(table.ridged(u, v), art::ridged(u, v, f)) << u << ", " << v;
            }
    }
}

}  // namespace
