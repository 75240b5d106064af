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
    std::unique_ptr<EffectPlasma> plasma;
};

TEST_F(EffectPlasmaTest, SineTable) {
    EXPECT_STREQ(plasma->name(), "plasma");
    // 128 + trunc(127 sin(j pi / 8)): 48.6, 89.8 and 117.3 truncate away from any rounding edge.
    const int entries[][2] = {{0, 128},    {512, 176},  {1024, 217}, {1536, 245}, {2048, 255},
                              {4096, 128}, {4608, 80},  {5632, 11},  {6144, 1},   {7680, 80}};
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

// Column blocks worked out by hand at indices that are multiples of 512, where
// the table is 128 + trunc(127 sin(j pi / 8)): j = 0..15 gives 128, 176, 217,
// 245, 255, 245, 217, 176, 128, 80, 39, 11, 1, 11, 39, 80.
//   w = S[64 (t + y)], u = S[32 t + 16 k], p = S[16 (u << s + 4 y)],
//   q = S[32 (w + t) + 5120 - 64 k], pixel = (p + q) / 2; indices mod 8192.
TEST_F(EffectPlasmaTest, HandWorkedColumnBlocks) {
    const struct {
        int order;
        int32_t ticks;
        int y, k, value;
    } cases[] = {
        // w = S[4096] = 128, u = S[0] = 128, p = S[16 (512 + 256)] = S[4096] = 128,
        // q = S[4096 + 5120 = 1024] = 217: (128 + 217) / 2 = 172.
        {12, 0, 64, 0, 172},
        // Ticks 40000000 = 156250 * 256 wrap every index back to those of ticks 0.
        {12, 40000000, 64, 0, 172},
        // w = S[64 * 160 = 2048] = 255, u = S[416 + 1120] = S[1536] = 245,
        // p = S[16 (980 + 588) = 25088 = 512] = 176,
        // q = S[32 * 268 + 5120 - 4480 = 9216 = 1024] = 217: (176 + 217) / 2 = 196.
        {12, 13, 147, 70, 196},
        // w = S[64 * 192 = 4096] = 128, u = S[4096 + 512] = 80,
        // q = S[32 * 256 + 5120 - 2048 = 3072] = 217;
        // order 12: p = S[16 (320 + 256) = 9216 = 1024] = 217: (217 + 217) / 2 = 217;
        // order 13: p = S[16 (640 + 256) = 14336 = 6144] = 1: (1 + 217) / 2 = 109.
        {12, 128, 64, 32, 217},
        {13, 128, 64, 32, 109},
        // Order 14 is not 13: the shift stays 2.
        {14, 128, 64, 32, 217},
        // w = S[64 * 328 = 20992 = 4608] = 80, u = S[7680 + 1024 = 8704 = 512] = 176,
        // p = S[16 (1408 + 352) = 28160 = 3584] = 176,
        // q = S[32 * 320 + 5120 - 4096 = 11264 = 3072] = 217: (176 + 217) / 2 = 196.
        {13, 240, 88, 64, 196},
    };
    for (const auto& c : cases) {
        renderAt(c.order, c.ticks);
        for (int x = 4 * c.k; x < 4 * c.k + 4; ++x)
            EXPECT_EQ(plasma->frame.at(x, c.y), c.value)
                << "order " << c.order << " ticks " << c.ticks << " at (" << x << ", " << c.y << ")";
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
