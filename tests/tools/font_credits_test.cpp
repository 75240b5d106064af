// The credits pages set with the data font: the smoke shows rows 1..36 of
// each 38-row page, darkened by the page's value, so the text must be bright,
// on 0, inside those rows, and centred under the rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "generators/content.h"
#include "archive/datagen_build.h"

namespace {

constexpr int kPages = 8, kPageRows = 38;

TEST(CreditsPages, BrightCentredTextOnlyInTheShownRowsOfEveryPage) {
    generators::Fonts fonts;
    std::string error;
    ASSERT_TRUE(archive::findFonts("", fonts, error)) << error;
    const generators::Picture p = generators::credits(fonts, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(p.pixels.width, 320);
    ASSERT_GE(p.pixels.height, kPages * kPageRows);
    // Higher values are lighter: the text darkens the smoke the most.
    EXPECT_GT(p.palette.rgb[3 * 255], p.palette.rgb[3 * 1]);

    std::set<std::vector<uint8_t>> distinct;
    for (int page = 0; page < kPages; ++page) {
        SCOPED_TRACE(page);
        int bright = 0, hidden = 0, left = 320, right = -1;
        std::vector<uint8_t> pixels;
        for (int r = 0; r < kPageRows; ++r)
            for (int x = 0; x < 320; ++x) {
                const uint8_t v = p.pixels.at(x, page * kPageRows + r);
                pixels.push_back(v);
                if (v == 0) continue;
                if (r < 1 || r > 36) ++hidden;
                bright += v >= 200;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        EXPECT_EQ(hidden, 0) << "lit pixels on rows the smoke never shows";
        EXPECT_GT(bright, 150) << "no text on the page";
        EXPECT_LE(std::abs(left - (319 - right)), 6) << "ink from column " << left << " to " << right;
        distinct.insert(pixels);
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kPages)) << "two pages say the same";
    // Nothing below the last page.
    for (int y = kPages * kPageRows; y < p.pixels.height; ++y)
        for (int x = 0; x < 320; ++x) EXPECT_EQ(p.pixels.at(x, y), 0);
}

TEST(CreditsPages, AMissingFontIsAnError) {
    generators::Fonts fonts{"/no/such/regular.ttf", "/no/such/bold.ttf", "/no/such/logo.otf"};
    std::string error;
    generators::credits(fonts, error);
    EXPECT_NE(error.find("/no/such/"), std::string::npos) << error;
}

}  // namespace
