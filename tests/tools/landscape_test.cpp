// The end picture and the figures in front of the rays: the values the scenes
// rely on, and the composition a wrong picture would lose (sky order,
// ranges fading into the sky, the moon in view, room for the rays).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>

#include "generators/content.h"
#include "generators/land_layout.h"

namespace {

using generators::kLandscape;

const generators::Picture& land() {
    static const generators::Picture p = generators::landscape();
    return p;
}
const generators::Picture& forest() {
    static const generators::Picture p = generators::silhouettes();
    return p;
}
const generators::Picture& figures() {
    static const generators::Picture p = generators::bearsInFront();
    return p;
}

double lum(const art::Palette8& p, int i) {
    return 0.3 * p.rgb[i * 3] + 0.59 * p.rgb[i * 3 + 1] + 0.11 * p.rgb[i * 3 + 2];
}

bool inRamp(int v, int first, int count) { return v >= first && v < first + count; }

// The end scene's frame rows 30..209 at pan step d (0..239): the forest's 0
// shows the silhouette colour, everything else the landscape.
std::vector<int> composeEndPicture(int d) {
    std::vector<int> out;
    for (int r = 0; r < 180; ++r)
        for (int x = 0; x < 320; ++x) {
            const uint8_t f = forest().pixels.at(x, 210 - d / 2 + r);
            out.push_back(f == 0 ? kLandscape.silhouette : land().pixels.at(x, 110 - d / 4 + r));
        }
    return out;
}

TEST(Landscape, ShownRowsAvoidTheTwoValuesTheSceneTreatsSpecially) {
    // 0 would become the silhouette colour; 255 skips the fade from white.
    const art::Canvas& c = land().pixels;
    ASSERT_EQ(c.width, 320);
    ASSERT_GE(c.height, 290);
    for (int y = 51; y < 290; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t v = c.at(x, y);
            ASSERT_NE(v, 0) << x << "," << y;
            ASSERT_NE(v, 255) << x << "," << y;
        }
}

TEST(Landscape, SkyLightensTowardTheHorizonAndFartherRangesLieCloserToIt) {
    const generators::LandscapeLayout& L = kLandscape;
    const art::Canvas& c = land().pixels;
    const art::Palette8& pal = land().palette;
    // Each material is a ramp from dark to light.
    const std::array<std::array<int, 2>, 7> ramps = {{{L.sky0, L.skyCount},
                                                      {L.moon0, L.moonCount},
                                                      {L.range0, L.rangeCount},
                                                      {L.range0 + L.rangeCount, L.rangeCount},
                                                      {L.range0 + 2 * L.rangeCount, L.rangeCount},
                                                      {L.range0 + 3 * L.rangeCount, L.rangeCount},
                                                      {L.lake0, L.lakeCount}}};
    for (const auto& r : ramps)
        for (int i = r[0] + 1; i < r[0] + r[1]; ++i) EXPECT_GE(lum(pal, i) + 0.5, lum(pal, i - 1)) << "entry " << i;

    // Sky pixels of the left half (away from the moon's halo), in bands of
    // 16 rows from the top of what is shown: each band lighter than the last.
    double previous = -1;
    for (int band = 51; band + 16 <= 115; band += 16) {
        double sum = 0;
        int n = 0;
        for (int y = band; y < band + 16; ++y)
            for (int x = 0; x < 150; ++x)
                if (inRamp(c.at(x, y), L.sky0, L.skyCount)) sum += lum(pal, c.at(x, y)), ++n;
        ASSERT_GT(n, 16 * 150 / 2) << "rows " << band << ": mostly sky expected";
        EXPECT_GT(sum / n, previous + 2) << "rows " << band;
        previous = sum / n;
    }

    // Atmospheric perspective: the farther a range, the nearer its average
    // colour to the glow of the sky low over the horizon, and every range is seen.
    std::array<double, 3> sky{};
    int nSky = 0;
    for (int y = 150; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (inRamp(c.at(x, y), L.sky0, L.skyCount)) {
                for (int k = 0; k < 3; ++k) sky[static_cast<size_t>(k)] += pal.rgb[c.at(x, y) * 3 + k];
                ++nSky;
            }
    ASSERT_GT(nSky, 100);
    double lastDistance = -1;
    for (int r = 0; r < L.ranges; ++r) {
        std::array<double, 3> mean{};
        int n = 0;
        for (int y = 51; y < 290; ++y)
            for (int x = 0; x < 320; ++x)
                if (inRamp(c.at(x, y), L.range0 + r * L.rangeCount, L.rangeCount)) {
                    for (int k = 0; k < 3; ++k) mean[static_cast<size_t>(k)] += pal.rgb[c.at(x, y) * 3 + k];
                    ++n;
                }
        ASSERT_GT(n, 320 * 4) << "range " << r << " is hardly visible";
        double d2 = 0;
        for (size_t k = 0; k < 3; ++k) d2 += std::pow(mean[k] / n - sky[k] / nSky, 2);
        EXPECT_GT(std::sqrt(d2), lastDistance) << "range " << r << " stands out less than the one behind it";
        lastDistance = std::sqrt(d2);
    }

    // Nearer ranges stand in front: down every column, range pixels never
    // go from a nearer range back to a farther one.
    for (int x = 0; x < 320; ++x) {
        int nearest = -1;
        for (int y = 51; y < 190; ++y) {
            const int v = c.at(x, y);
            if (!inRamp(v, L.range0, L.ranges * L.rangeCount)) continue;
            const int r = (v - L.range0) / L.rangeCount;
            ASSERT_GE(r, nearest) << "column " << x << " row " << y;
            nearest = r;
        }
    }
}

TEST(Landscape, ForestFramesTheViewAtBothEndsOfThePanAndLeavesTheMoonInSight) {
    ASSERT_EQ(forest().pixels.width, 320);
    ASSERT_GE(forest().pixels.height, 390);
    for (int d : {0, 120, 239}) {
        SCOPED_TRACE(d);
        const std::vector<int> frame = composeEndPicture(d);
        int dark = 0;
        for (int v : frame) dark += v == kLandscape.silhouette;
        EXPECT_GT(dark, 320 * 180 / 10) << "no forest in front";
        EXPECT_LT(dark, 320 * 180 * 7 / 10) << "the forest hides the valley";
    }
    // When the pan stops the moon is in the frame and no branch crosses it.
    const std::vector<int> end = composeEndPicture(239);
    int moon = 0;
    for (int v : end) moon += inRamp(v, kLandscape.moon0 + kLandscape.moonCount / 2, kLandscape.moonCount / 2);
    EXPECT_GT(moon, 300) << "the moon is hidden or out of the frame";
}

TEST(Figures, ThirtyOneColoursAndRoomForTheRaysAroundTheirCentre) {
    const art::Canvas& c = figures().pixels;
    ASSERT_EQ(c.width, 320);
    ASSERT_EQ(c.height, 270);
    int key = 0, solid = 0;
    std::set<int> shades;
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t v = c.at(x, y);
            ASSERT_LE(v, 31) << x << "," << y << ": outside the entries the tunnel takes from this palette";
            if (y < 25 || y > 234) continue;  // rows the bobbing never shows
            if (v == 3) ++key;
            else ++solid, shades.insert(v);
        }
    EXPECT_GT(key, 210 * 320 / 4) << "the rays need see-through room";
    EXPECT_GT(solid, 210 * 320 / 5);
    EXPECT_GE(shades.size(), 16u) << "the figures should be shaded, not flat";
    // The rays turn about picture column 256, row 156 whatever the bob: their
    // centre shows through.
    for (int y = 150; y <= 162; ++y)
        for (int x = 250; x <= 262; ++x) EXPECT_EQ(c.at(x, y), 3) << x << "," << y;
    // The entries the figures use are dark-to-light ramps: the palette is not blank.
    const art::Palette8& pal = figures().palette;
    EXPECT_LT(lum(pal, 4), lum(pal, 19) - 60);
    EXPECT_LT(lum(pal, 20), lum(pal, 31) - 60);
}

TEST(EndPictures, SameBytesEveryTime) {
    const std::pair<const generators::Picture*, generators::Picture> again[] = {
        {&land(), generators::landscape()},
        {&forest(), generators::silhouettes()},
        {&figures(), generators::bearsInFront()}};
    for (const auto& [first, second] : again) {
        EXPECT_EQ(first->pixels.pixels, second.pixels.pixels);
        EXPECT_EQ(0, std::memcmp(first->palette.rgb, second.palette.rgb, 768));
    }
}

}  // namespace
