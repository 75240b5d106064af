// The scroller font datagen makes from the system's font, read back as the
// end scroller reads it: every glyph box inside the scroller's strip and on
// its page, the face's kerning carried over, the size the largest that fits.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/datagen_build.h"
#include "effects/bitmap_font.h"
#include "formats/font_writer.h"
#include "support/test_pc.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStripTop = 210;     // the scroller draws each line at this row
constexpr int kStripRows = 29;     // rows 210..238; row 239 is never scrolled away
constexpr int kCanvasRows = 240;

generators::Fonts dataFonts() {
    generators::Fonts fonts;
    std::string error;
    EXPECT_TRUE(archive::findFonts("", fonts, error)) << error;
    return fonts;
}

class ScrollerFontData : public testpc::PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        const fs::path built = VELMORAK_BINARY_DIR "/velmorak.dat";
        ASSERT_TRUE(fs::exists(built)) << "build the velmorak_data target first";
        fs::copy_file(built, dir_ / "velmorak.dat");
    }
    std::string entryText(const char* name) {
        ResourcePack* pack = ResourcePack::instance();
        std::string text(static_cast<size_t>(pack->entrySize(name)), '\0');
        EXPECT_EQ(std::fread(text.data(), 1, text.size(), pack->open(name)), text.size());
        return text;
    }
};

TEST_F(ScrollerFontData, GlyphBoxesLieWithinTheStripAndOnThePage) {
    BitmapFont font("futura.fnt");
    ASSERT_NE(font.page, nullptr);
    for (int code = 33; code <= 122; ++code) EXPECT_TRUE(font.glyphs[code].present) << code;
    for (int code = 0; code < BitmapFont::kGlyphCount; ++code) {
        const Glyph& g = font.glyphs[code];
        if (!g.present) continue;
        SCOPED_TRACE(code);
        EXPECT_GE(g.yoffset, 0);
        EXPECT_LE(g.yoffset + g.height, kStripRows);
        EXPECT_GE(g.x, 0);
        EXPECT_GE(g.y, 0);
        EXPECT_LE(g.x + g.width, BitmapFont::kPageStride);
        EXPECT_LE(g.y + g.height, font.page->height);
        EXPECT_GT(g.xadvance, 0);

        // Set as the scroller sets a line: all of the glyph's ink lands in
        // rows 210..238, none is cut off and none reaches row 239.
        int ink = 0;
        for (int j = 0; j < g.height; ++j)
            for (int k = 0; k < g.width; ++k)
                ink += font.page->pixels[BitmapFont::kPageStride * (g.y + j) + g.x + k] != 0;
        EXPECT_GT(ink, 0);
        std::vector<uint8_t> canvas(static_cast<size_t>(BitmapFont::kCanvasWidth) * kCanvasRows, 0);
        const char text[2] = {static_cast<char>(code), 0};
        font.drawText(canvas.data(), 160 - (font.textWidth(text) >> 1), kStripTop, text);
        int drawn = 0, outside = 0;
        for (int y = 0; y < kCanvasRows; ++y)
            for (int x = 0; x < BitmapFont::kCanvasWidth; ++x) {
                const bool lit = canvas[static_cast<size_t>(y) * BitmapFont::kCanvasWidth + x] != 0;
                drawn += lit;
                outside += lit && (y < kStripTop || y >= kStripTop + kStripRows);
            }
        EXPECT_EQ(drawn, ink);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(ScrollerFontData, CarriesTheKerningOfItsFaceAtTheLargestSizeThatFits) {
    // The size is named on the descriptor's first line.
    const std::string text = entryText("futura.fnt");
    int size = 0;
    const size_t at = text.find(" size=");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(text.c_str() + at, " size=%d", &size), 1);
    const generators::Fonts fonts = dataFonts();
    std::string error;
    auto face = art::FontFace::open(fonts.regular, size, error);
    ASSERT_TRUE(face) << error;
    ASSERT_TRUE(face->hasKerning()) << fonts.regular << " has no kerning table";

    BitmapFont font("futura.fnt");
    int pairs = 0;
    for (int a = 33; a <= 122; ++a)
        for (int b = 33; b <= 122; ++b) {
            const int want = face->kerning(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
            EXPECT_EQ(font.glyphs[a].kerning[b], want) << a << " " << b;
            pairs += want != 0;
        }
    EXPECT_GT(pairs, 20) << "the face kerns pairs such as AV and To";

    // One size larger no longer keeps the letters apart on the 20-row lines.
    formats::BitmapFontLayout layout;
    layout.pageName = "futura.pcx";
    layout.maxLineRows = 19;
    formats::BitmapFontFiles files;
    auto larger = art::FontFace::open(fonts.regular, size + 1, error);
    ASSERT_TRUE(larger) << error;
    EXPECT_FALSE(formats::buildBitmapFont(*larger, layout, files, error));
    auto same = art::FontFace::open(fonts.regular, size, error);
    ASSERT_TRUE(same) << error;
    ASSERT_TRUE(formats::buildBitmapFont(*same, layout, files, error)) << error;
    EXPECT_EQ(files.descriptor, text);
}

// The writer's own guard, with the strip as the only limit: the largest size
// it settles on keeps every box in 29 rows, and the next size does not.
TEST(ScrollerFontWriter, LargestSizeForTheStripAndNoLarger) {
    const generators::Fonts fonts = dataFonts();
    formats::BitmapFontLayout layout;
    layout.pageName = "page.pcx";
    layout.maxBottom = kStripRows;
    formats::BitmapFontFiles files;
    int size = 0;
    std::string error;
    ASSERT_TRUE(formats::buildLargestBitmapFont(fonts.regular, 60, layout, files, size, error)) << error;
    EXPECT_LT(size, 60);
    int bottom = 0, chars = 0;
    std::istringstream lines(files.descriptor);
    for (std::string line; std::getline(lines, line);) {
        int height = 0, yoffset = 0;
        if (std::sscanf(line.c_str(), "char id=%*d x=%*d y=%*d width=%*d height=%d xoffset=%*d yoffset=%d", &height,
                        &yoffset) == 2) {
            ++chars;
            EXPECT_GE(yoffset, 0) << line;
            bottom = std::max(bottom, yoffset + height);
        }
    }
    EXPECT_EQ(chars, 122 - 33 + 1);
    EXPECT_LE(bottom, kStripRows);
    EXPECT_GE(bottom, kStripRows - 3) << "a size " << size << " leaves the strip half empty";

    auto larger = art::FontFace::open(fonts.regular, size + 1, error);
    ASSERT_TRUE(larger) << error;
    EXPECT_FALSE(formats::buildBitmapFont(*larger, layout, files, error));
    EXPECT_NE(error.find("below the limit 29"), std::string::npos) << error;

    EXPECT_FALSE(formats::buildLargestBitmapFont("/no/such/font.ttf", 20, layout, files, size, error));
    EXPECT_NE(error.find("/no/such/font.ttf"), std::string::npos) << error;
}

}  // namespace
