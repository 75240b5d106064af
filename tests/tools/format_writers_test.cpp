// The writers datagen uses, read back by the show's own loaders: dancer runs
// drawn by DancerAnimation, a score loaded by SyncTrack, the bitmap font's
// refusals, and the TGA layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/dancer_writer.h"
#include "effects/dancer.h"
#include "art/font_raster.h"
#include "formats/font_writer.h"
#include "music/score.h"
#include "support/test_pc.h"
#include "sync/sync_track.h"
#include "formats/tga_writer.h"

namespace {

using DancerWriterTest = testpc::PcTest;

// Each case is a name for SCOPED_TRACE and a routine that draws into a fresh 320x240 mask of
// zeros; the routine may leave the mask untouched.
struct MaskCase {
    std::string name;
    void (*draw)(art::Mask&);
};

// Masks that exercise the run coding's corners.
std::vector<MaskCase> maskCases() {
    // Order matters: the test finds frame k by its position here, and case 0, the empty mask, is
    // reused as the appended duplicate and as the two-byte record.
    return {
        {"empty", [](art::Mask&) {}},
        {"one pixel in the corner", [](art::Mask& m) { m.at(0, 0) = 1; }},
        {"last pixel of the screen", [](art::Mask& m) { m.at(319, 239) = 1; }},
        {"a whole row (a run above 255)", [](art::Mask& m) { m.fillRect(0, 100, 320, 101, 1); }},
        {"a row starting past column 255", [](art::Mask& m) { m.fillRect(300, 50, 310, 52, 1); }},
        {"spans with blank rows between",
         [](art::Mask& m) {
             // Three spans on row 40, then nothing until row 44, so the coding must skip blank
             // rows and skip ahead within a row.
             m.fillRect(10, 40, 20, 41, 1);
             m.fillRect(30, 40, 31, 41, 1);
             m.fillRect(200, 40, 250, 41, 1);
             m.fillRect(5, 44, 6, 45, 1);  // rows 41..43 blank
         }},
        {"a figure", [](art::Mask& m) {
             // Overlapping circle and capsules give rows with one, two or three spans of varying
             // width.
             m.fillCircle(160, 60, 12, 1);
             m.fillCapsule(160, 70, 160, 140, 10, 1);
             m.fillCapsule(160, 80, 120, 40, 4, 1);
             m.fillCapsule(160, 140, 140, 200, 6, 1);
             m.fillCapsule(160, 140, 185, 200, 6, 1);
         }},
    };
}

TEST_F(DancerWriterTest, FramesDrawBackAsTheirMasksAtEveryOffset) {
    const std::vector<MaskCase> cases = maskCases();
    std::vector<art::Mask> masks;
    for (const MaskCase& c : cases) {
        art::Mask m(320, 240, 0);
        c.draw(m);
        masks.push_back(std::move(m));
    }
    // masks now holds 8 frames, one more than cases; the last one is a copy of the first.
    masks.push_back(masks[0]);  // an identical frame is stored once
    const formats::DancerFiles files = formats::encodeDancerAnimation(masks);
    ASSERT_EQ(files.offsets.size(), masks.size() * 4);
    // Offsets are 4 bytes per frame, so 8 frames give 32 bytes; the first and last entries are
    // equal, which shows the duplicate points at the same stored frame.
    EXPECT_EQ(0, std::memcmp(&files.offsets[0], &files.offsets[(masks.size() - 1) * 4], 4));
    addEntry("dance2.dat", files.frames);
    addEntry("dance2b.dat", files.offsets);
    // The entries must be in the written archive before load, which reads both files from it.
    writeArchive();
    DancerAnimation a;
    a.load("dance2.dat", "dance2b.dat");
    // Only the original cases are drawn; the duplicate was checked through its offset.
    for (size_t k = 0; k < cases.size(); ++k) {
        // At offset 90, screen columns 0..89 must stay dark and mask columns 230..319 fall off the
        // right edge; at -40, mask columns 0..39 fall off the left.
        for (int offset : {0, -40, 90}) {
            SCOPED_TRACE(cases[k].name + " at offset " + std::to_string(offset));
            PlanarFrame frame;
            // The frame starts at zero, so inverting ink turns drawn pixels to 255 and any other
            // value counts as not drawn.
            std::memset(&frame, 0, sizeof frame);
            a.draw(static_cast<int>(k), frame, offset, DancerInk::Invert);
            int wrong = 0;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) {
                    const int sx = x - offset;
                    const bool want = sx >= 0 && sx < 320 && masks[k].at(sx, y);
                    wrong += (frame.at(x, y) == 255) != want;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
    // The empty frame is the two-byte record (0, 0).
    EXPECT_EQ(formats::encodeDancerFrame(masks[0]), (std::vector<uint8_t>{0, 0}));
}

using ScoreWriterTest = testpc::PcTest;

TEST_F(ScoreWriterTest, SyncTrackLoadsTheScoreCellForCell) {
    music::score::Score s;
    s.channels = 3;
    s.rowsPerPattern = 8;
    music::score::Pattern& a = s.addPattern(5);
    a.rows[0] = {music::score::note(36), 0, music::score::note(60)};
    a.rows[4] = {0, music::score::kOff, 0};
    a.rows[7] = {1, 2, 3};  // beyond the length: stored, never played
    music::score::Pattern& b = s.addPattern(7);
    b.rows[2] = {0, music::score::note(38), 0};
    // Pattern 1 is played at i = 2, 5, .. 20, which is 7 orders; the other 16 play pattern 0,
    // giving 16*5 + 7*7 = 129 rows.
    for (int i = 0; i < 23; ++i) s.orders.push_back(i % 3 == 2 ? 1 : 0);
    EXPECT_EQ(s.totalRows(), 16 * 5 + 7 * 7);  // orders 2, 5, .. 20 play pattern 1
    addEntry("trckdata.bin", music::score::encodeTrackData(s));
    writeArchive();
    SyncTrack* t = SyncTrack::instance();
    ASSERT_TRUE(t->loaded);
    const TrackData& d = *t->data;
    // Header slot 1 holds the channels, 2 the rows per pattern, 4 the pattern count and 5 the
    // order count.
    EXPECT_EQ(d.header[1], 3);
    EXPECT_EQ(d.header[2], 8);
    EXPECT_EQ(d.header[4], 2);
    EXPECT_EQ(d.header[5], 23);
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < 8; ++r)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(d.patterns[p].cells[ch][r], s.patterns[static_cast<size_t>(p)].rows[static_cast<size_t>(r)][static_cast<size_t>(ch)].note)
                    << "pattern " << p << " row " << r << " channel " << ch;
    EXPECT_EQ(d.patterns[0].length, 5);
    EXPECT_EQ(d.patterns[1].length, 7);
    for (int i = 0; i < 23; ++i) EXPECT_EQ(d.orders[i], s.orders[static_cast<size_t>(i)]);
    // Order 2 (pattern 1) starts after two orders of 5 rows.
    t->setPosition(10 * 107);
    EXPECT_EQ(t->currentOrder(), 2);
    EXPECT_EQ(t->currentRow(), 0);
    // A position at the end of all 129 rows reports order 23, one past the last index 22.
    t->setPosition(static_cast<uint32_t>(s.totalRows() * 107));
    EXPECT_EQ(t->currentOrder(), 23);
}

TEST(FontWriter, RefusesWhatTheScrollerCannotUse) {
    // The test skips when the listed font file is absent.
    const std::string path = art::findDataFont({"/usr/share/fonts/truetype/beteckna/BetecknaGS.ttf"});
    if (path.empty()) GTEST_SKIP() << "fonts-beteckna is not installed";
    std::string error;
    auto face = art::FontFace::open(path, 16, error);
    ASSERT_TRUE(face) << error;
    struct Case {
        std::string name;
        formats::BitmapFontLayout layout;
        std::string message;  // empty: accepted
    };
    // lastChar defaults to 122, the last character the other cases ask for.
    auto layout = [](std::string page, int maxBottom, int maxLineRows, int last = 122) {
        formats::BitmapFontLayout s;
        s.pageName = std::move(page);
        s.maxBottom = maxBottom;
        s.maxLineRows = maxLineRows;
        s.lastChar = last;
        return s;
    };
    // "abcdefghij.pcx" is 14 characters and passes; one more letter makes 15 and is refused.
    // 0x2603 asks for a code point the face has no glyph for.
    const std::vector<Case> cases = {
        {"fits", layout("font.pcx", 29, 19), ""},
        {"page name of 14", layout("abcdefghij.pcx", 29, 0), ""},
        {"page name of 15", layout("abcdefghijk.pcx", 29, 0), "1 to 14 characters"},
        {"empty page name", layout("", 29, 0), "1 to 14 characters"},
        {"glyphs below the limit", layout("font.pcx", 8, 0), "below the limit"},
        {"lines too tall", layout("font.pcx", 29, 6), "more than 6"},
        {"a glyph the font lacks", layout("font.pcx", 29, 0, 0x2603), "no glyph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        formats::BitmapFontFiles out;
        // Clearing the error keeps an earlier case's message from satisfying this case's find.
        error.clear();
        const bool ok = formats::buildBitmapFont(*face, c.layout, out, error);
        EXPECT_EQ(ok, c.message.empty()) << error;
        if (!ok) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        } else {
            EXPECT_EQ(out.page.width, 256);
            EXPECT_NE(out.descriptor.find("file=\"" + c.layout.pageName + "\"\n"), std::string::npos);
        }
    }
}

// The 2x2 image gives an 18-byte header followed by 4 pixels of 3 bytes.
TEST(TgaWriter, HeaderAndBlueGreenRedRows) {
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2
    const std::vector<uint8_t> t = formats::encodeTga(2, 2, rgb);
    ASSERT_EQ(t.size(), 18u + 12u);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    // Byte 2 is image type 2, bytes 12 and 14 are the low bytes of width and height, and byte 16
    // is 24 bits per pixel.
    EXPECT_EQ(t[2], 2);
    EXPECT_EQ(t[12], 2);
    EXPECT_EQ(t[14], 2);
    EXPECT_EQ(t[16], 24);
    // Each pixel's bytes are reversed, so 1,2,3 becomes 3,2,1, while the pixels and rows keep the
    // input's order.
    EXPECT_EQ(std::vector<uint8_t>(t.begin() + 18, t.end()), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
}

}  // namespace
