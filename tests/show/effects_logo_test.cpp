/*
 * Checks the logo effect, which picks what to draw from the sync track's order and row: orders 0
 * and 1 unfold the logo, orders 2 and 3 slide and swap two pictures, order 18 shows a closing
 * picture that folds away, and other orders clear the frame. The fixture archives four pictures
 * whose pixels encode their own row numbers with distinct steps and whose palettes come from
 * distinct seeds, then enters the effect. renderAt writes order and row into the SyncTrack
 * singleton before each render, so shownRow can tell which picture row landed on each band row.
 * Band row b is frame row 30 + b.
 */
#include <cstring>
#include <memory>

#include "effects/effect_logo.h"
#include "support/effects_fixture.h"

namespace {

using scenetest::shownRow;

// Each picture's step lets shownRow recover which of the pictures a frame row came from, and each
// seed does the same for the palettes.
constexpr int kLogoStep = 1, kPuuro1Step = 3, kPuuro2Step = 5, kNalleStep = 7;
constexpr int kLogoSeed = 11, kPuuro1Seed = 22, kPuuro2Seed = 33, kNalleSeed = 44;

class EffectLogoTest : public testpc::PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        addEntry("trckdata.bin", testpc::syncTrackBytes(std::vector<int32_t>(23, 64)));
        addPicture("skorvina.pcx", 320, 180, scenetest::rowCoded(180, kLogoStep), scenetest::palette8(kLogoSeed));
        addPicture("puuro1.pcx", 320, 240, scenetest::rowCoded(240, kPuuro1Step), scenetest::palette8(kPuuro1Seed));
        addPicture("puuro2.pcx", 320, 190, scenetest::rowCoded(190, kPuuro2Step), scenetest::palette8(kPuuro2Seed));
        addPicture("nalle.pcx", 320, 180, scenetest::rowCoded(180, kNalleStep), scenetest::palette8(kNalleSeed));
        writeArchive();
        logo = std::make_unique<EffectLogo>();
        logo->enter();
    }
    void TearDown() override {
        logo.reset();
        // The fixture only forgets the sync track singleton; free it here.
        delete SyncTrack::instance();
        // Deleting the singleton first and then resetting it lets the next test's fixture create a
        // fresh one.
        SyncTrack::reset();
        PcTest::TearDown();
    }
    // The tests choose the order and row here instead of letting them come from the track data.
    void renderAt(int order, int row, int32_t ticks) {
        SyncTrack* sync = SyncTrack::instance();
        sync->order = order;
        sync->row = row;
        logo->render(ticks);
    }
    std::unique_ptr<EffectLogo> logo;
};

// enter loads the logo palette, converted by palette6, and starts in palette state 0.
TEST_F(EffectLogoTest, ConstructionAndEnter) {
    EXPECT_STREQ(logo->name(), "logo");
    EXPECT_EQ(logo->paletteState, 0);
    EXPECT_TRUE(logo->paletteDirty);
    for (int n = 0; n < 768; ++n)
        ASSERT_EQ(logo->palette.bytes[n], scenetest::palette6(kLogoSeed, n / 3, n % 3)) << n;
}

// One expected picture row for each of the consecutive band rows starting at firstBandRow.
struct MappingCase {
    int order;
    int32_t ticks;
    int firstBandRow;
    std::vector<int> pictureRows;  // shown on band rows firstBandRow, firstBandRow + 1, ...
};

// In order 0, ticks 0 to 59 unfold from picture row 60, tick 60 shows every row in place, and from
// tick 810 every band row shows row 0. Order 18 holds still until tick 750 and then folds onto row
// 0 by tick 810.
TEST_F(EffectLogoTest, RowMappingUnfoldsShowsAndFolds) {
    const MappingCase cases[] = {
        {0, 0, 0, {60, 60, 60}},
        {0, 0, 177, {60, 60, 60}},
        {0, 59, 0, {1, 1, 2}},
        {0, 59, 60, {60}},
        {0, 59, 179, {177}},
        {0, 60, 0, {0, 1, 2}},
        {0, 60, 177, {177, 178, 179}},
        {0, 700, 90, {90}},
        {0, 810, 0, {0}},
        {0, 810, 179, {0}},  // the logo folds up with the picture's top row
        {0, 5000, 100, {0}},
        {18, 0, 0, {60}},
        {18, 750, 179, {179}},
        // The folding factor is rounded to single precision before it
        // multiplies the row: at tick 751 it lands a hair above 59/60, so
        // band row 60 gets row 59 (in double alone it would be 58).
        {18, 751, 59, {58, 59, 59}},
        {18, 751, 179, {176}},
        {18, 780, 0, {0, 0, 0, 1, 1, 2, 2, 3}},
        {18, 780, 179, {89}},
        {18, 809, 179, {2}},
        {18, 810, 0, {0}},
        {18, 810, 179, {0}},
    };
    for (const MappingCase& c : cases) {
        renderAt(c.order, 0, c.ticks);
        // Order 18 shows the closing picture; every other order in these cases shows the logo.
        const int step = c.order == 18 ? kNalleStep : kLogoStep;
        for (size_t k = 0; k < c.pictureRows.size(); ++k) {
            const int band = c.firstBandRow + static_cast<int>(k);
            EXPECT_EQ(shownRow(logo->frame, 30 + band, step), c.pictureRows[k])
                << "order " << c.order << " ticks " << c.ticks << " band row " << band;
        }
    }
}

// Throughout the unfold, frame row 90 stays on picture row 60, and the rows read down the band
// never decrease and never pass 179.
TEST_F(EffectLogoTest, UnfoldingKeepsBandRow60OnPictureRow60AndStaysInsideThePicture) {
    for (int32_t t = 0; t < 60; ++t) {
        renderAt(0, 0, t);
        EXPECT_EQ(shownRow(logo->frame, 90, kLogoStep), 60) << "ticks " << t;
        int previous = -1;
        for (int band = 0; band < 180; ++band) {
            const int r = shownRow(logo->frame, 30 + band, kLogoStep);
            ASSERT_GE(r, previous) << "ticks " << t << " band row " << band;
            ASSERT_LE(r, 179);
            previous = r;
        }
    }
}

// amount is the value subtracted from each palette byte, clamped at zero.
struct FadeCase {
    int order;
    int32_t ticks;
    int amount;  // subtracted from every palette byte
};

// Fading in, the amount is 65 - ticks until it reaches 0 at tick 65; order 18 then fades out with
// ticks - 750, so tick 813 gives 63 and tick 900 gives 150.
TEST_F(EffectLogoTest, PaletteFadesInAndOut) {
    const FadeCase cases[] = {
        {0, 0, 65},   {0, 30, 35},  {0, 64, 1},     {0, 65, 0},     {0, 5000, 0},  // the logo never fades out
        {18, 0, 65},  {18, 40, 25}, {18, 65, 0},    {18, 750, 0},   {18, 751, 1},
        {18, 780, 30}, {18, 813, 63}, {18, 900, 150},
    };
    for (const FadeCase& c : cases) {
        // Clearing the flag first shows that every one of these renders marks the palette dirty.
        logo->paletteDirty = false;
        renderAt(c.order, 0, c.ticks);
        EXPECT_TRUE(logo->paletteDirty);
        const int seed = c.order == 18 ? kNalleSeed : kLogoSeed;
        for (int n = 0; n < 768; ++n) {
            int expected = scenetest::palette6(seed, n / 3, n % 3) - c.amount;
            if (expected < 0) expected = 0;
            ASSERT_EQ(logo->palette.bytes[n], expected) << "order " << c.order << " ticks " << c.ticks << " byte " << n;
        }
    }
    // An amount of 63 already zeroes every 6-bit byte.
    renderAt(18, 0, 813);
    for (uint8_t b : logo->palette.bytes) ASSERT_EQ(b, 0);
}

// step names the picture expected on the band; start is the picture row shown on band row 0.
struct SwapCase {
    int order;
    int row;
    int step;  // which picture
    int start;  // picture row on band row 0
};

// In order 2 the start is 60 - row until it reaches 10 at row 50, then stays. In order 3 the
// second picture shows through row 48, and from row 49 the first picture shows again. The palette
// is the first picture's in every case.
TEST_F(EffectLogoTest, SwapRowsSlideThenAlternate) {
    const SwapCase cases[] = {
        {2, 0, kPuuro1Step, 60},  {2, 20, kPuuro1Step, 40}, {2, 49, kPuuro1Step, 11}, {2, 50, kPuuro1Step, 10},
        {2, 63, kPuuro1Step, 10}, {3, 0, kPuuro2Step, 10},  {3, 48, kPuuro2Step, 10}, {3, 49, kPuuro1Step, 10},
        {3, 63, kPuuro1Step, 10},
    };
    for (const SwapCase& c : cases) {
        renderAt(c.order, c.row, 100);
        for (int band = 0; band < 180; ++band)
            ASSERT_EQ(shownRow(logo->frame, 30 + band, c.step), c.start + band)
                << "order " << c.order << " row " << c.row << " band row " << band;
        for (int n = 0; n < 768; ++n)
            ASSERT_EQ(logo->palette.bytes[n], scenetest::palette6(kPuuro1Seed, n / 3, n % 3));
    }
}

// Palette state 1 means the logo; state 2 means the swap palette, which is copied only on entering
// state 2.
TEST_F(EffectLogoTest, PaletteStatesAndTheSwapPaletteIsCopiedOnce) {
    renderAt(0, 0, 10);
    EXPECT_EQ(logo->paletteState, 1);
    renderAt(2, 0, 500);
    EXPECT_EQ(logo->paletteState, 2);
    EXPECT_TRUE(logo->paletteDirty);
    // Later swap frames leave the palette alone.
    logo->paletteDirty = false;
    // This byte would be overwritten if a swap frame copied the palette again.
    logo->palette.bytes[300] = 7;
    renderAt(3, 10, 600);
    EXPECT_FALSE(logo->paletteDirty);
    EXPECT_EQ(logo->palette.bytes[300], 7);
    // The closing picture keeps the state; the logo case resets it.
    renderAt(18, 0, 100);
    EXPECT_EQ(logo->paletteState, 2);
    renderAt(1, 0, 100);
    EXPECT_EQ(logo->paletteState, 1);
    renderAt(2, 0, 100);
    EXPECT_EQ(logo->paletteState, 2);
    // Returning to order 1 and then 2 copies the palette again, restoring entry 100's red byte.
    EXPECT_EQ(logo->palette.bytes[300], scenetest::palette6(kPuuro1Seed, 100, 0));
}

// An unhandled order such as 5 zeroes every plane and leaves the palette untouched.
TEST_F(EffectLogoTest, OtherOrdersClearTheWholeFrameAndKeepThePalette) {
    renderAt(0, 0, 100);
    const Palette before = logo->palette;
    scenetest::fill(logo->frame, 0x55);
    renderAt(5, 0, 100);
    for (const auto& plane : logo->frame.planes)
        for (uint8_t b : plane) ASSERT_EQ(b, 0);
    EXPECT_EQ(0, std::memcmp(before.bytes, logo->palette.bytes, 768));
}

// Each triple is order, row and ticks, covering unfold, swap and fold states; rows outside the
// band must keep the 0xAA fill.
TEST_F(EffectLogoTest, RowsOutsideTheBandAreNeverWritten) {
    const int states[][3] = {{0, 0, 0}, {0, 0, 30}, {1, 5, 400}, {2, 0, 0}, {2, 30, 1}, {3, 10, 2},
                             {3, 60, 3}, {18, 0, 0}, {18, 0, 780}, {18, 0, 900}};
    for (const auto& s : states) {
        scenetest::fill(logo->frame, 0xAA);
        renderAt(s[0], s[1], s[2]);
        EXPECT_TRUE(scenetest::outsideBandIs(logo->frame, 0xAA)) << "order " << s[0] << " ticks " << s[2];
    }
}

}  // namespace
