/*
 * Tests EffectEndPic, which combines a background picture carrying the palette with a foreground
 * whose zero pixels form a silhouette. backValue and frontValue compute each pixel from its column
 * and row, so the expected output of any window can be recomputed. build writes both PCX entries
 * and calls enter. render(ticks) pans both pictures into the 180-row band at rows 30–209, painting
 * 254 where either picture is 0, and fades the palette from white.
 */
#include <algorithm>
#include <memory>

#include "effects/effect_endpic.h"
#include "support/effects_fixture.h"

namespace {

constexpr int kSeed = 5;

uint8_t backValue(int x, int r) { return static_cast<uint8_t>((r + x) % 253); }  // 0 where r + x is 253 or 506
// 0 only on the diagonal x == r % 320, elsewhere 1–250.
uint8_t frontValue(int x, int r) { return x == r % 320 ? 0 : static_cast<uint8_t>(1 + (r + x) % 250); }

class EffectEndPicTest : public testpc::PcTest {
protected:
    void build(int backRows, int frontRows) {
        addPicture("kutri.pcx", 320, backRows, scenetest::picture(320, backRows, backValue), scenetest::palette8(kSeed));
        addPicture("karhut.pcx", 320, frontRows, scenetest::picture(320, frontRows, frontValue));
        writeArchive();
        pic = std::make_unique<EffectEndPic>();
        pic->enter();
    }
    void TearDown() override {
        pic.reset();
        PcTest::TearDown();
    }
    std::unique_ptr<EffectEndPic> pic;
};

TEST_F(EffectEndPicTest, BackgroundZerosBecomeTheSilhouetteColour) {
    build(290, 390);
    EXPECT_STREQ(pic->name(), "endpic");
    for (int r = 0; r < 290; ++r)
        for (int x = 0; x < 320; ++x) {
            const uint8_t original = backValue(x, r);
            ASSERT_EQ(pic->background->pixels[r * 320 + x], original == 0 ? 254 : original) << "(" << x << ", " << r << ")";
        }
}

TEST_F(EffectEndPicTest, PanWindows) {
    build(290, 390);
    // {ticks, background row, foreground row}: both hold until 120. Then the foreground climbs a
    // row per 2 ticks and the background a row per 4, clamped at 91 and 51: at 200, 210 − 40 = 170
    // and 110 − 80 / 4 = 90.
    const int cases[][3] = {{0, 110, 210},   {119, 110, 210}, {120, 110, 210}, {122, 110, 209}, {124, 109, 208},
                            {200, 90, 170},  {357, 51, 92},   {359, 51, 91},   {360, 51, 91},   {100000, 51, 91}};
    for (const auto& c : cases) {
        scenetest::fill(pic->frame, 0x77);
        pic->render(c[0]);
        EXPECT_TRUE(scenetest::outsideBandIs(pic->frame, 0x77)) << "ticks " << c[0];
        for (int r = 0; r < 180; ++r)
            for (int x = 0; x < 320; ++x) {
                const uint8_t back = backValue(x, c[1] + r);
                const uint8_t expected = frontValue(x, c[2] + r) == 0 ? 254 : (back == 0 ? 254 : back);
                ASSERT_EQ(pic->frame.at(x, 30 + r), expected) << "ticks " << c[0] << " at (" << x << ", " << 30 + r << ")";
            }
    }
}

TEST_F(EffectEndPicTest, FadeFromWhiteBlueFirstRedLast) {
    build(290, 390);
    // {ticks, added red, green, blue}: these start at 143, 133 and 123 and lose one per tick down
    // to 0, so blue reaches 0 at 123 and red at 143. Sums cap at 63, and entry 255 keeps its
    // colour.
    const int cases[][4] = {{0, 143, 133, 123}, {60, 83, 73, 63}, {122, 21, 11, 1}, {123, 20, 10, 0},
                            {133, 10, 0, 0},    {142, 1, 0, 0},   {143, 0, 0, 0},   {5000, 0, 0, 0}};
    for (const auto& c : cases) {
        pic->paletteDirty = false;
        pic->render(c[0]);
        EXPECT_TRUE(pic->paletteDirty);
        for (int i = 0; i < 255; ++i)
            for (int comp = 0; comp < 3; ++comp)
                ASSERT_EQ(pic->palette.bytes[3 * i + comp], std::min(63, scenetest::palette6(kSeed, i, comp) + c[1 + comp]))
                    << "ticks " << c[0] << " entry " << i << " component " << comp;
        for (int comp = 0; comp < 3; ++comp)
            ASSERT_EQ(pic->palette.bytes[3 * 255 + comp], scenetest::palette6(kSeed, 255, comp)) << "ticks " << c[0];
    }
    // Going back to ticks 0 gives full white again, so the fade depends only on the ticks passed.
    pic->render(0);
    for (int n = 0; n < 255 * 3; ++n) ASSERT_EQ(pic->palette.bytes[n], 63) << n;
}

TEST_F(EffectEndPicTest, MissingRowsOfSmallPicturesReadAsZero) {
    build(100, 200);  // every foreground row shown at ticks 0 is missing
    pic->render(0);
    // At ticks 0 the windows start at rows 110 and 210, beyond both short pictures, so every band
    // pixel is 254.
    for (int y = 30; y < 210; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(pic->frame.at(x, y), 254) << "(" << x << ", " << y << ")";
}

}  // namespace
