#include <algorithm>
#include <cstring>
#include <memory>

#include "effects/effect_plasma.h"
#include "support/effects_fixture.h"

namespace {

class EffectPlasmaTest : public testpc::PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        addEntry("trckdata.bin", testpc::syncTrackBytes(std::vector<int32_t>(23, 64)));
        writeArchive();
        plasma = std::make_unique<EffectPlasma>();
        plasma->enter();
    }
    void TearDown() override {
        plasma.reset();
        // The fixture only forgets the sync track singleton; free it here.
        delete SyncTrack::instance();
        SyncTrack::reset();
        PcTest::TearDown();
    }
    void renderAt(int order, int32_t ticks) {
        SyncTrack::instance()->order = order;
        plasma->render(ticks);
    }
    // The pixel as the interference formula gives it, with a mathematical
    // modulo on signed 64-bit indices.
    int expectedPixel(int x, int y, int64_t t, int shift) const {
        auto S = [this](int64_t n) { return static_cast<int64_t>(plasma->sineTable[((n % 8192) + 8192) % 8192]); };
        const int64_t k = x / 4;
        const int64_t w = S(64 * (t + y));
        const int64_t u = S(32 * t + 16 * k);
        const int64_t p = S(16 * (u * (int64_t{1} << shift) + 4 * y));
        const int64_t q = S(32 * (w + t) + 5120 - 64 * k);
        return static_cast<int>((p + q) / 2);
    }
    std::unique_ptr<EffectPlasma> plasma;
};

TEST_F(EffectPlasmaTest, SineTable) {
    EXPECT_STREQ(plasma->name(), "plasma");
    const int entries[][2] = {{0, 128}, {1024, 217}, {2048, 255}, {4096, 128}, {6144, 1}};
    for (const auto& e : entries) EXPECT_EQ(plasma->sineTable[e[0]], e[1]) << "entry " << e[0];
    int lo = 255, hi = 0;
    for (int i = 0; i < 8192; ++i) {
        lo = std::min<int>(lo, plasma->sineTable[i]);
        hi = std::max<int>(hi, plasma->sineTable[i]);
    }
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 255);
}

struct FlashCase {
    int32_t ticks;
    int entry;
    int red, green, blue;
};

TEST_F(EffectPlasmaTest, PaletteFlashSettlesBy32Ticks) {
    const FlashCase cases[] = {
        {0, 0, 63, 63, 32},   {0, 100, 63, 63, 32}, {0, 255, 63, 63, 32},  {16, 0, 63, 37, 16},
        {16, 255, 63, 63, 16}, {31, 0, 16, 7, 1},   {31, 255, 63, 35, 1},  {32, 0, 12, 5, 0},
        {32, 100, 32, 16, 0}, {32, 255, 63, 33, 0}, {5000, 45, 21, 10, 0},
    };
    for (const FlashCase& c : cases) {
        plasma->paletteDirty = false;
        renderAt(12, c.ticks);
        EXPECT_TRUE(plasma->paletteDirty);
        const uint8_t* e = plasma->palette.bytes + 3 * c.entry;
        EXPECT_EQ(e[0], c.red) << "ticks " << c.ticks << " entry " << c.entry;
        EXPECT_EQ(e[1], c.green) << "ticks " << c.ticks << " entry " << c.entry;
        EXPECT_EQ(e[2], c.blue) << "ticks " << c.ticks << " entry " << c.entry;
    }
    renderAt(12, 0);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(plasma->palette.bytes[3 * i], 63);
        ASSERT_EQ(plasma->palette.bytes[3 * i + 1], 63);
        ASSERT_EQ(plasma->palette.bytes[3 * i + 2], 32);
    }
    renderAt(13, 32);
    EXPECT_EQ(0, std::memcmp(plasma->palette.bytes, plasma->basePalette.bytes, 768));
}

TEST_F(EffectPlasmaTest, FrameFollowsTheInterferenceFormula) {
    const struct {
        int order;
        int32_t ticks;
        int shift;
    } cases[] = {{12, 0, 2}, {12, 77, 2}, {13, 77, 3}, {13, 3000, 3}, {14, 3000, 2}, {12, 40000000, 2}};
    for (const auto& c : cases) {
        renderAt(c.order, c.ticks);
        for (int y = 30; y < 210; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(plasma->frame.at(x, y), expectedPixel(x, y, c.ticks, c.shift))
                    << "order " << c.order << " ticks " << c.ticks << " at (" << x << ", " << y << ")";
    }
}

TEST_F(EffectPlasmaTest, Order13DoublesTheMultiplierWithoutOtherChange) {
    renderAt(12, 500);
    const PlanarFrame order12 = plasma->frame;
    renderAt(13, 500);
    int differing = 0;
    for (int y = 30; y < 210; ++y)
        for (int x = 0; x < 320; x += 4) differing += order12.at(x, y) != plasma->frame.at(x, y);
    EXPECT_GT(differing, 180 * 80 / 2);
}

TEST_F(EffectPlasmaTest, BlocksOfFourEqualNeverZeroAndOnlyTheBand) {
    for (int32_t ticks : {0, 1, 33, 999}) {
        scenetest::fill(plasma->frame, 0);
        renderAt(ticks % 2 ? 13 : 12, ticks);
        EXPECT_TRUE(scenetest::outsideBandIs(plasma->frame, 0));
        for (int y = 30; y < 210; ++y)
            for (int x = 0; x < 320; ++x) {
                ASSERT_NE(plasma->frame.at(x, y), 0) << "(" << x << ", " << y << ")";
                ASSERT_EQ(plasma->frame.at(x, y), plasma->frame.at(x & ~3, y)) << "(" << x << ", " << y << ")";
            }
    }
}

}  // namespace
