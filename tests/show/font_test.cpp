#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "effects/bitmap_font.h"
#include "support/scenes2_fixture.h"
#include "support/test_pc.h"

namespace {

using scenes2::fontDescriptor;
using scenes2::kerningLine;
using scenes2::kerningLineRightAligned;

// A one-pixel glyph of 255 (the page's marker rows) with an advance of 1,
// never kerned: drawn after a text, it shows where the pen stood.
const std::string kMarkerChar = "char id=33   x=0     y=48    width=1     height=1     xoffset=0     yoffset=0     "
                                "xadvance=1     page=0  chnl=15";

class FontTest : public testpc::PcTest {
protected:
    // Writes tfont.fnt with `descriptor` and its page tpage.pcx, and loads it.
    void load(const std::string& descriptor) {
        addEntry("tfont.fnt", scenes2::bytesOf(descriptor));
        addEntry("tpage.pcx", scenes2::fontPage());
        writeArchive();
        font = std::make_unique<BitmapFont>("tfont.fnt");
    }
    void TearDown() override {
        font.reset();
        PcTest::TearDown();
    }
    // Where the pen stands after `text` drawn from column x: the column of
    // the marker drawn right after it.
    int penAfter(const std::string& text, int x) {
        std::vector<uint8_t> canvas(320 * 240, 0);
        font->drawText(canvas.data(), x, 5, (text + "!").c_str());
        for (int c = 0; c < 320; ++c)
            if (canvas[320 * 5 + c] == 255) return c - x;
        return -1000;
    }
    std::unique_ptr<BitmapFont> font;
};

TEST_F(FontTest, ReadsTheCommonLineAndEveryCharLine) {
    load(fontDescriptor("tpage.pcx", {}));
    EXPECT_EQ(font->lineHeight, 12);
    EXPECT_EQ(font->scaleW, 256);
    EXPECT_EQ(font->scaleH, 64);
    EXPECT_EQ(font->pages, 1);
    const Glyph& a = font->glyphs['A'];
    EXPECT_EQ(a.present, 1);
    EXPECT_EQ(a.x, scenes2::glyphCellX('A'));
    EXPECT_EQ(a.y, scenes2::glyphCellY('A'));
    EXPECT_EQ(a.width, 6);
    EXPECT_EQ(a.height, 10);
    EXPECT_EQ(a.xoffset, 1);
    EXPECT_EQ(a.yoffset, 2);
    EXPECT_EQ(a.xadvance, 7);
    for (int c = 0; c < BitmapFont::kGlyphCount; ++c) {
        EXPECT_EQ(font->glyphs[c].present, c >= 33 && c <= 122) << c;
        // Without a kernings line nothing is kerned.
        for (int k = 0; k < 256; ++k) ASSERT_EQ(font->glyphs[c].kerning[k], 0) << c << " " << k;
    }
    EXPECT_EQ(font->textWidth("AV"), 14);
    EXPECT_EQ(font->page->width, 256);
}

TEST_F(FontTest, KerningPullsAndPushesButNeverAfterTheLastCharacter) {
    load(fontDescriptor("tpage.pcx",
                        {kerningLine('A', 'V', -2), kerningLineRightAligned('V', 'A', 3),
                         // V before the terminating NUL: must never count.
                         kerningLine('V', 0, 40), kerningLine('x', ' ', 5)},
                        {kMarkerChar}));
    EXPECT_EQ(font->glyphs['A'].kerning['V'], -2);
    EXPECT_EQ(font->glyphs['V'].kerning['A'], 3);
    struct Case {
        const char* text;
        int width;
    };
    const Case cases[] = {
        {"", 0},
        {"A", 7},
        {"V", 7},       // its kerning for code 0 stays unused
        {"AV", 12},     // 7 - 2 + 7
        {"VA", 17},     // 7 + 3 + 7
        {"AVA", 22},    // 7 - 2 + 7 + 3 + 7
        {"x ", 20},     // a glyph kerned against the following space, then 8
        {" A", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(font->textWidth(c.text), c.width);
        // The marker itself is not kerned, so the pen stands at the width.
        EXPECT_EQ(penAfter(c.text, 20), c.width);
    }
}

TEST_F(FontTest, WidthAlwaysEqualsThePenAdvanceOfDrawing) {
    load(fontDescriptor("tpage.pcx", {kerningLine('T', 'o', -3), kerningLine('o', 'T', 2), kerningLine(' ', 'T', 9)},
                        {kMarkerChar,
                         // A space glyph that is neither drawn nor measured.
                         "char id=32   x=8     y=16    width=6     height=10    xoffset=0     yoffset=0     "
                         "xadvance=3     page=0  chnl=15"}));
    const char* texts[] = {"ToT", "T o", " T", "  ", "To\x7fT", "o\xffT", "zzz", "T{o"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(penAfter(t, 30), font->textWidth(t));
    }
    EXPECT_EQ(font->textWidth(" "), 8);
    EXPECT_EQ(font->textWidth(" T"), 15);  // no kerning after a space
    EXPECT_EQ(font->textWidth("o\xffT"), 14);  // byte 255 has no glyph and no kerning
    // A space draws nothing even when the font has a glyph for it.
    std::vector<uint8_t> canvas(320 * 240, 0);
    font->drawText(canvas.data(), 100, 100, "  ");
    EXPECT_EQ(std::count(canvas.begin(), canvas.end(), 0), 320 * 240);
}

TEST_F(FontTest, DrawsEachGlyphAtPenPlusYoffsetKeepingTheLargerValue) {
    load(fontDescriptor("tpage.pcx", {}));
    std::vector<uint8_t> canvas(320 * 240, 100);
    font->drawText(canvas.data(), 50, 20, "AB");
    for (int code : {'A', 'B'}) {
        const int left = 50 + (code - 'A') * 7;
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 6; ++k) {
                const uint8_t src = scenes2::fontPagePixel(scenes2::glyphCellX(code) + k, scenes2::glyphCellY(code) + j);
                ASSERT_EQ(canvas[320 * (22 + j) + left + k], std::max<uint8_t>(src, 100)) << code << " " << j << " " << k;
            }
    }
    // Nothing else changed: 2 glyphs of 60 pixels, of which those above 100.
    int changed = 0;
    for (uint8_t v : canvas) changed += v != 100;
    int above = 0;
    for (int j = 0; j < 10; ++j)
        for (int k = 0; k < 6; ++k) above += 64 + j * 6 + k > 100;
    EXPECT_EQ(changed, 2 * above);
}

TEST_F(FontTest, ClipsGlyphsAtTheCanvasEdges) {
    load(fontDescriptor("tpage.pcx", {}));
    // A 240-row canvas between guard rows that must stay untouched.
    std::vector<uint8_t> buffer(320 * 244, 0);
    uint8_t* canvas = buffer.data() + 320 * 2;
    font->drawText(canvas, -3, -5, "A");    // rows -3..6, columns -3..2
    font->drawText(canvas, 317, 235, "B");  // rows 237..246, columns 317..322
    for (int c = 0; c < 320; ++c) {
        ASSERT_EQ(buffer[c], 0);
        ASSERT_EQ(buffer[320 + c], 0);
        ASSERT_EQ(buffer[320 * 242 + c], 0);
        ASSERT_EQ(buffer[320 * 243 + c], 0);
    }
    // The inside parts land at their true places.
    EXPECT_EQ(canvas[0], scenes2::fontPagePixel(scenes2::glyphCellX('A') + 3, scenes2::glyphCellY('A') + 3));
    EXPECT_EQ(canvas[320 * 239 + 319], scenes2::fontPagePixel(scenes2::glyphCellX('B') + 2, scenes2::glyphCellY('B') + 2));
    // Nothing wrapped onto the start of the next row.
    EXPECT_EQ(canvas[320 * 238], 0);
}

TEST_F(FontTest, IgnoresCharLinesForCodesWithoutARecord) {
    load(fontDescriptor("tpage.pcx", {},
                        {"char id=255  x=200   y=200   width=99    height=99    xoffset=0 yoffset=0 xadvance=50",
                         "char id=-1   x=200   y=200   width=99    height=99    xoffset=0 yoffset=0 xadvance=50",
                         "char id=300  x=200   y=200   width=99    height=99    xoffset=0 yoffset=0 xadvance=50"}));
    EXPECT_EQ(font->textWidth("\xff"), 0);
    EXPECT_EQ(font->glyphs[0].present, 0);
}

// Descriptors the font refuses, each with one line and exit code 255.
TEST_F(FontTest, RefusesDamagedDescriptors) {
    // The child runs this test alone: nothing an earlier test left behind
    // can change how it ends.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string good = fontDescriptor("tpage.pcx", {});
    std::string longLine = good;
    longLine.insert(longLine.find("char id=65 "), "char id=65 " + std::string(140, ' ') + "\n");
    std::string longKerning = fontDescriptor("tpage.pcx", {kerningLine('A', 'B', 1) + std::string(150, ' ')});
    struct Case {
        const char* what;
        std::string descriptor;
        const char* message;
    };
    const Case cases[] = {
        {"a line longer than the buffer", longLine, "Font tfont.fnt: line 37 is too long"},
        {"a kerning line longer than the buffer", longKerning, "Font tfont.fnt: line 96 is too long"},
        {"a page name of 15 characters", fontDescriptor("abcdefghijk.pcx", {}), "page name abcdefghijk.pcx... is too long"},
        {"no page line", "info\ncommon lineHeight=1\nchars count=0\n", "Font tfont.fnt names no page"},
        {"a glyph whose last row runs past the page's last byte",
         fontDescriptor("tpage.pcx", {}, {"char id=65 x=251 y=54 width=6 height=10 xoffset=0 yoffset=0 xadvance=7"}),
         "Font tfont.fnt: glyph 65 lies outside its page"},
        {"a glyph below the page",
         fontDescriptor("tpage.pcx", {}, {"char id=66 x=0 y=60 width=6 height=10 xoffset=0 yoffset=0 xadvance=7"}),
         "Font tfont.fnt: glyph 66 lies outside its page"},
        {"a glyph starting before the page's first byte",
         fontDescriptor("tpage.pcx", {}, {"char id=67 x=-1 y=0 width=6 height=10 xoffset=0 yoffset=0 xadvance=7"}),
         "Font tfont.fnt: glyph 67 lies outside its page"},
        {"a glyph far off to the left in a later row",
         fontDescriptor("tpage.pcx", {}, {"char id=68 x=-2147483647 y=3 width=6 height=2 xoffset=0 yoffset=0 xadvance=7"}),
         "Font tfont.fnt: glyph 68 lies outside its page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        archive_ = formats::ArchiveWriter();
        ResourcePack::destroy();
        addEntry("tfont.fnt", scenes2::bytesOf(c.descriptor));
        addEntry("tpage.pcx", scenes2::fontPage());
        writeArchive();
        EXPECT_EXIT(
            {
                ::dup2(STDERR_FILENO, STDOUT_FILENO);  // the message goes to standard output
                BitmapFont f("tfont.fnt");
                std::exit(0);
            },
            testing::ExitedWithCode(255), c.message);
    }
}

// Only reading outside the page is refused: an empty or negative glyph loads
// and draws nothing (advancing the pen as usual), and a glyph whose rows run
// past column 255 reads on into the next page row, which still is the page.
TEST_F(FontTest, DrawsWhatLiesOnThePageAndNothingForEmptyGlyphs) {
    load(fontDescriptor("tpage.pcx", {},
                        {"char id=65 x=0 y=0 width=6 height=-10 xoffset=0 yoffset=0 xadvance=7",
                         "char id=66 x=0 y=0 width=-6 height=10 xoffset=0 yoffset=0 xadvance=5",
                         "char id=67 x=0 y=0 width=0 height=10 xoffset=0 yoffset=0 xadvance=3",
                         "char id=68 x=252 y=1 width=8 height=2 xoffset=0 yoffset=0 xadvance=8",
                         "char id=69 x=-4 y=1 width=4 height=1 xoffset=0 yoffset=0 xadvance=4",
                         "char id=70 x=252 y=62 width=4 height=2 xoffset=0 yoffset=0 xadvance=4", kMarkerChar}));
    ASSERT_NE(font->page, nullptr);
    std::vector<uint8_t> canvas(320 * 240, 0);
    font->drawText(canvas.data(), 10, 10, "ABC");
    EXPECT_EQ(std::count(canvas.begin(), canvas.end(), 0), 320 * 240);
    EXPECT_EQ(font->textWidth("ABC"), 15);
    EXPECT_EQ(penAfter("ABC", 10), 15);

    // D: columns 252..259 of rows 1 and 2, where 256..259 are columns 0..3
    // of the next row.
    font->drawText(canvas.data(), 10, 10, "D");
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 8; ++k) {
            const int offset = 256 * (1 + j) + 252 + k;
            ASSERT_EQ(canvas[320 * (10 + j) + 10 + k], scenes2::fontPagePixel(offset % 256, offset / 256)) << j << k;
        }
    // E: the last four bytes of row 0; F: the page's last bytes.
    std::fill(canvas.begin(), canvas.end(), 0);
    font->drawText(canvas.data(), 10, 10, "EF");
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(canvas[320 * 10 + 10 + k], scenes2::fontPagePixel(252 + k, 0));
        EXPECT_EQ(canvas[320 * 11 + 14 + k], scenes2::fontPagePixel(252 + k, 63));
    }
}

// The kerning table has room for every byte that can follow, 255 included.
TEST_F(FontTest, KerningBeforeByte255IsKept) {
    load(fontDescriptor("tpage.pcx", {kerningLine('o', 255, 4), kerningLine(255, 'o', 9)}, {kMarkerChar}));
    EXPECT_EQ(font->glyphs['o'].kerning[255], 4);
    EXPECT_EQ(font->textWidth("o\xff"), 7 + 4);
    EXPECT_EQ(font->textWidth("o\xffo"), 7 + 4 + 7);  // 255 itself has no glyph to kern from
    EXPECT_EQ(penAfter("o\xffo", 30), font->textWidth("o\xffo"));
}

TEST_F(FontTest, AcceptsTheLongestLineAndPageName) {
    // 148 characters and the line feed fill the 149 the buffer holds.
    const std::string charA = "char id=65   x=" + std::to_string(scenes2::glyphCellX('A')) + " y=" +
                              std::to_string(scenes2::glyphCellY('A')) +
                              " width=6 height=10 xoffset=1 yoffset=2 xadvance=9 page=0 chnl=15";
    const std::string padded = charA + std::string(148 - charA.size(), ' ');
    load(fontDescriptor("tpage.pcx", {}, {padded}));
    EXPECT_EQ(font->glyphs['A'].xadvance, 9);

    // Archive names are shorter, so the 14-character page name is checked on
    // the descriptor alone.
    const std::string d = fontDescriptor("page14chars.pc", {});
    BitmapFont bare;
    char name[BitmapFont::kMaxPageName + 1];
    EXPECT_EQ(bare.parseDescriptor(d.data(), d.size(), "tfont.fnt", name), nullptr);
    EXPECT_STREQ(name, "page14chars.pc");
}

}  // namespace
