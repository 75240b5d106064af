// The logo, the two swapping pictures and the closing picture, in the values
// the show sees: what the opening and closing scenes rely on (sizes, the row
// the logo unfolds from, one palette for the pair, the row the closing
// picture folds to) and that every colour drawn is one the palette defines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "art/art_kit.h"
#include "generators/content.h"
#include "archive/datagen_build.h"

namespace {

generators::Fonts systemFonts() {
    generators::Fonts fonts;
    std::string error;
    EXPECT_TRUE(archive::findFonts("", fonts, error)) << error;
    return fonts;
}

generators::Picture makeLogo() {
    std::string error;
    generators::Picture p = generators::logo(systemFonts(), error);
    EXPECT_EQ(error, "");
    return p;
}

bool samePicture(const generators::Picture& a, const generators::Picture& b) {
    return a.pixels.width == b.pixels.width && a.pixels.height == b.pixels.height &&
           a.pixels.pixels == b.pixels.pixels && std::memcmp(a.palette.rgb, b.palette.rgb, 768) == 0;
}

int brightness(const generators::Picture& p, int value) {
    const uint8_t* c = &p.palette.rgb[value * 3];
    return c[0] + c[1] + c[2];
}

TEST(Pictures, SizesColoursAndRepeatability) {
    struct Case {
        const char* name;
        std::function<generators::Picture()> make;
        int width, minHeight;
        bool usesBlack;  // value 0 (always shown black) drawn on purpose
    };
    const Case cases[] = {
        {"skorvina", makeLogo, 320, 180, true},
        {"puuro1", [] { return generators::porridge(1); }, 320, 240, false},
        {"puuro2", [] { return generators::porridge(2); }, 320, 190, false},
        {"nalle", [] { return generators::teddy(); }, 320, 180, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const generators::Picture p = c.make();
        EXPECT_EQ(p.pixels.width, c.width);
        EXPECT_GE(p.pixels.height, c.minHeight);
        ASSERT_EQ(p.pixels.pixels.size(), static_cast<size_t>(p.pixels.width) * p.pixels.height);
        // The show forces entry 0 to black: a colour there would be lost.
        EXPECT_EQ(brightness(p, 0), 0);
        // Every value drawn other than 0 has a colour of its own, not an
        // entry left black by a palette that misses a range.
        bool used[256] = {};
        for (uint8_t v : p.pixels.pixels) used[v] = true;
        EXPECT_EQ(used[0], c.usesBlack);
        int distinct = 0;
        for (int v = 1; v < 256; ++v)
            if (used[v]) {
                ++distinct;
                EXPECT_GT(brightness(p, v), 0) << "value " << v << " is drawn but black";
            }
        EXPECT_GT(distinct, 60) << "a picture of a few flat colours";
        EXPECT_TRUE(samePicture(p, c.make())) << "two runs differ";
    }
}

TEST(Pictures, LogoUnfoldsFromARowThroughTheLettersOnBlack) {
    const generators::Picture p = makeLogo();
    const art::Canvas& px = p.pixels;
    // Letter pixels: the chrome and its rim (32..239), apart from the glow
    // (1..31) and the tagline (240..255).
    art::Canvas letters(px.width, px.height, 0);
    for (size_t i = 0; i < px.pixels.size(); ++i) letters.pixels[i] = px.pixels[i] >= 32 && px.pixels[i] < 240;
    // Row 60 runs through all eight letters: eight or more separate runs.
    int runs = 0, covered = 0;
    for (int x = 0; x < px.width; ++x) {
        covered += letters.at(x, 60);
        runs += letters.at(x, 60) && (x == 0 || !letters.at(x - 1, 60));
    }
    EXPECT_GE(runs, 8);
    EXPECT_GT(covered, 60);
    // The letters stay inside the band the scene shows (rows 0..179), with
    // room for the glow at the sides.
    int left = px.width, right = -1, bottom = -1;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            if (letters.at(x, y)) left = std::min(left, x), right = std::max(right, x), bottom = std::max(bottom, y);
    EXPECT_GE(left, 4);
    EXPECT_LE(right, px.width - 5);
    EXPECT_LT(bottom, 170);
    // The glow dies out: far from the letters and the tagline all is 0, the
    // top row (shown alone once the logo has folded) included.
    art::Canvas drawn(px.width, px.height, 0);
    for (size_t i = 0; i < px.pixels.size(); ++i) drawn.pixels[i] = px.pixels[i] >= 32;
    const std::vector<double> dist = art::distanceToSet(drawn);
    int far = 0, farLit = 0;
    for (size_t i = 0; i < dist.size(); ++i)
        if (dist[i] > 30) {
            ++far;
            farLit += px.pixels[i] != 0;
        }
    EXPECT_GT(far, 20000);
    EXPECT_EQ(farLit, 0);
    for (int x = 0; x < px.width; ++x) ASSERT_EQ(px.at(x, 0), 0) << "x " << x;
}

TEST(Pictures, SwappingPicturesShareThePaletteAndTheLandscape) {
    const generators::Picture day = generators::porridge(1), night = generators::porridge(2);
    EXPECT_EQ(0, std::memcmp(day.palette.rgb, night.palette.rgb, 768));
    // The palette holds both: day values in 1..127 and night values in
    // 128..255 over the rows both pictures show (10..189), so one picture
    // never takes the other's colours.
    int dayStray = 0, nightStray = 0;
    for (int y = 10; y < 190; ++y)
        for (int x = 0; x < 320; ++x) {
            dayStray += day.pixels.at(x, y) >= 128;
            nightStray += night.pixels.at(x, y) < 128;
        }
    EXPECT_EQ(dayStray, 0);
    EXPECT_EQ(nightStray, 0);
    // The same landscape: the mountains and the plain cover the same pixels.
    auto ground = [](uint8_t v, bool isNight) { return isNight ? v >= 232 : (v >= 80 && v < 128); };
    int differ = 0, groundPixels = 0;
    for (int y = 10; y < 190; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool a = ground(day.pixels.at(x, y), false), b = ground(night.pixels.at(x, y), true);
            differ += a != b;
            groundPixels += a;
        }
    EXPECT_GT(groundPixels, 320 * 50);
    EXPECT_EQ(differ, 0);
    // By night there is light in the sky above the mountains (moon, stars,
    // aurora: values 176..231); by day there is none of it.
    int nightLights = 0;
    for (int y = 10; y < 100; ++y)
        for (int x = 0; x < 320; ++x) nightLights += night.pixels.at(x, y) >= 176 && night.pixels.at(x, y) < 232;
    EXPECT_GT(nightLights, 2000);
}

TEST(Pictures, ClosingPictureIsCentredAndFoldsToADarkRow) {
    const generators::Picture p = generators::teddy();
    // The bear: fur, muzzle, eyes and scarf (64..175, 208..223).
    int left = 320, right = -1, top = 1000, bottom = -1, count = 0;
    for (int y = 0; y < p.pixels.height; ++y)
        for (int x = 0; x < p.pixels.width; ++x) {
            const uint8_t v = p.pixels.at(x, y);
            if ((v >= 64 && v < 176) || (v >= 208 && v < 224)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                ++count;
            }
        }
    EXPECT_GT(count, 8000);
    EXPECT_NEAR((left + right) / 2.0, 160, 24);
    EXPECT_GT(top, 10);
    EXPECT_LT(bottom, 180);  // all of it inside the band
    // Folded away, every row of the band shows row 0: night sky, dark.
    for (int x = 0; x < p.pixels.width; ++x) ASSERT_LT(brightness(p, p.pixels.at(x, 0)), 150) << "x " << x;
}

}  // namespace
