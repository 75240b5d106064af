/*
 * Checks the tunnel scene's interludes pixel by pixel against values recomputed from the fixture's
 * textures and tables. Orders 8 and 9 draw scrolling smoke through the radius and angle tables
 * with a strip of the credits picture pressed into it. Order 10 shows the karhut2 picture with the
 * tunnel2 texture turning behind its see-through pixels. Each case places the sync track with
 * at(order, row) and renders with a tick count. It then also checks the scroll bytes and the
 * palette the scene loads from a strip bank.
 */
#include <cmath>
#include <cstring>

#include "support/tunnel_fixture.h"

namespace {

using scenes2::TunnelTest;

// The scene stores smoke texels of 0 as 1, so the reference lifts them the same way.
uint8_t smokeTexel(int c, int r) {
    const uint8_t v = scenes2::smokeFileTexel(c, r);
    return v == 0 ? 1 : v;
}

struct SmokeCase {
    const char* what;
    int order, row, ticks;
    int page;  // credits page expected
    int sway;  // w = trunc(sin(T * 0.025) * 10)
};

// Pages from ((O * 128 - 1024 + W) div 32) mod 8; sways from the sine.
const SmokeCase kSmokeCases[] = {
    {"order 8 row 0: page 0, rings at (160, 236)", 8, 0, 0, 0, 0},
    {"order 8 row 31: still page 0", 8, 31, 12, 0, 2},
    {"order 8 row 32: page 1", 8, 32, 20, 1, 4},
    {"order 8 row 127: page 3", 8, 127, 40, 3, 8},
    {"order 9 row 0: page 4", 9, 0, 100, 4, 5},
    {"order 9 row 127: page 7, credits rows 267-302", 9, 127, 40, 7, 8},
    {"order 9, sway below zero", 9, 70, 180, 6, -9},
};

TEST_F(TunnelTest, SmokeRisesWithTheCreditsPagePressedIntoRows102To137) {
    for (const SmokeCase& c : kSmokeCases) {
        SCOPED_TRACE(c.what);
        at(c.order, c.row);
        tunnel->render(c.ticks);
        const uint8_t u = static_cast<uint8_t>(c.ticks), v = static_cast<uint8_t>(2 * c.ticks);
        EXPECT_EQ(static_cast<uint8_t>(tunnel->scrollU), u);
        EXPECT_EQ(static_cast<uint8_t>(tunnel->scrollV), v);

        int creditRows = 0;
        for (int y = 30; y < 210; ++y) {
            for (int x = 0; x < 320; ++x) {
                // The smoke reads the tables at offset (x - 160, w - 206 + y - 30), so the sway w
                // moves the whole lookup up or down.
                const int32_t i = TunnelTables::index(x - 160, c.sway - 206 + y - 30);
                const int s = smokeTexel((tunnel->tables.angle8Table[i] + u) & 255,
                                         (tunnel->tables.radiusTable[i] - v) & 255);
                int want = s;
                if (y >= 102 && y <= 137) {
                    // The credits row is 38 * page + y - 101. Order 8 row 32 gives (1024 - 1024 +
                    // 32) div 32 = page 1, so band row 102 reads picture row 39. Each credits
                    // pixel darkens the smoke by half its value, stopping at 0.
                    const int k = scenes2::creditsPixel(x, 38 * c.page + y - 101);
                    want = std::max(s - k / 2, 0);
                }
                ASSERT_EQ(tunnel->frame.at(x, y), want) << "pixel (" << x << ", " << y << ")";
            }
            creditRows += y >= 102 && y <= 137;
        }
        EXPECT_EQ(creditRows, 36);
        // Smoke palette: bank 2 at row R2 (41 at T = 0).
        if (c.ticks == 0) scenes2::expectBankPalette(tunnel->palette, 2, 41 * 768);
    }
}

TEST_F(TunnelTest, SmokeRowsAroundTheStripAreSmokeOnly) {
    // Rows 101 and 138 equal what the same smoke gives with a blank credits
    // picture; rows 102 and 137 do not.
    at(8, 0);
    tunnel->render(0);
    const PlanarFrame withCredits = tunnel->frame;
    // Blanking the credits picture gives the same smoke with nothing pressed in, the reference for
    // the rows around the strip.
    std::memset(tunnel->creditsImage->pixels, 0,
                static_cast<size_t>(tunnel->creditsImage->width) * tunnel->creditsImage->height);
    tunnel->render(0);
    for (int y : {30, 101, 138, 209})
        for (int x = 0; x < 320; ++x) ASSERT_EQ(withCredits.at(x, y), tunnel->frame.at(x, y)) << x << ", " << y;
    for (int y : {102, 137}) {
        int darker = 0;
        for (int x = 0; x < 320; ++x) darker += withCredits.at(x, y) < tunnel->frame.at(x, y);
        EXPECT_GT(darker, 0) << "row " << y;
    }
}

struct RayCase {
    const char* what;
    int row, ticks;
    // At T = 30 the bob is trunc(sin(2.5) * 15) = trunc(8.97) = 8; at T = 60 it is trunc(sin(5) *
    // 15) = trunc(-14.38) = -14.
    int bob;  // w = trunc(sin(T / 12) * 15)
};

const RayCase kRayCases[] = {
    {"T 0: karhut2 rows 40-219, rays from tunnel2 column 0", 0, 0, 0},
    {"T 30: picture bobbed by 8", 5, 30, 8},
    {"T 60: bob below zero", 40, 60, -14},
};

TEST_F(TunnelTest, RaysTurnBehindKarhut2WhereItIsSeeThrough) {
    const std::vector<uint8_t> karhutPalette = scenes2::karhut2Palette();
    for (const RayCase& c : kRayCases) {
        SCOPED_TRACE(c.what);
        at(10, c.row);
        tunnel->render(c.ticks);
        const uint8_t v = static_cast<uint8_t>(-4 * c.ticks);
        int seeThrough = 0, keptFive = 0;
        for (int y = 30; y < 210; ++y) {
            const int p = y + 10 + c.bob;
            for (int x = 0; x < 320; ++x) {
                const uint8_t file = scenes2::karhut2FilePixel(x, p);
                uint8_t want;
                if (file == 3) {
                    // Behind a see-through pixel the rays read tunnel2 at column 2T, with a row
                    // from the angle table looked up around x = 256 and scrolled by v = -4T.
                    const int32_t i = TunnelTables::index(x - 256, c.bob - 116 + y - 30);
                    want = scenes2::tunnel2Texel((2 * c.ticks) & 255, (tunnel->tables.angle8Table[i] - v) & 255);
                    ++seeThrough;
                } else {
                    // Loaded 0 is drawn as 5 and is opaque like every value but 3.
                    want = file == 0 ? 5 : file;
                    keptFive += file == 0;
                }
                ASSERT_EQ(tunnel->frame.at(x, y), want) << "pixel (" << x << ", " << y << ")";
            }
        }
        EXPECT_GT(seeThrough, 0);
        EXPECT_GT(keptFive, 0);
        // Entries 0-31 from karhut2's palette, the rest bank 1 at row R2.
        for (int i = 0; i < 96; ++i) ASSERT_EQ(tunnel->palette.bytes[i], karhutPalette[i] >> 2) << i;
        // R2 = 41 + trunc(sin(0.1T) * sin(T / 28) * 30), with the float constants widened to
        // double; at T = 0 the product is 0, so R2 is 41.
        const int r2 = c.ticks == 0 ? 41 : static_cast<int>(std::sin(c.ticks * static_cast<double>(0.1f)) *
                                                            std::sin(c.ticks * static_cast<double>(1.0f / 28.0f)) * 30) + 41;
        scenes2::expectBankPalette(tunnel->palette, 1, r2 * 768, 32);
    }
}

}  // namespace
