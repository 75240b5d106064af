#include <cstring>
#include <memory>

#include "effects/effect_rotozoom.h"
#include "support/effects_fixture.h"

namespace {

constexpr int kMarkerRow = 50;

class EffectRotozoomTest : public testpc::PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        const scenetest::DancerFiles dancer = scenetest::markerDancer(kMarkerRow);
        addEntry("dance7.dat", dancer.frames);
        addEntry("dance7b.dat", dancer.offsetBytes());
        writeArchive();
        roto = std::make_unique<EffectRotozoom>();
        roto->enter();
    }
    void TearDown() override {
        roto.reset();
        PcTest::TearDown();
    }
    static int64_t floorDiv1024(int64_t v) { return v >= 0 ? v / 1024 : -((-v + 1023) / 1024); }
    // The board pixel at ticks t, from the tables and a floor division.
    uint8_t boardPixel(int x, int y, int64_t t) const {
        const int64_t s = roto->sineTable[(16 * t) % 8192];
        const int64_t c = roto->cosineTable[(32 * t) % 8192];
        const int64_t u = x - 160, v = y - 120;
        const int64_t X = u * c + v * s, Y = v * c - u * s;
        return (floorDiv1024(X) + floorDiv1024(Y)) % 2 != 0 ? 255 : 0;
    }
    std::unique_ptr<EffectRotozoom> roto;
};

TEST_F(EffectRotozoomTest, TablesAndPalette) {
    EXPECT_STREQ(roto->name(), "rotozoom");
    const int sines[][2] = {{0, 0}, {2048, 127}, {4096, 0}, {6144, -127}};
    for (const auto& e : sines) EXPECT_EQ(roto->sineTable[e[0]], e[1]) << "sine " << e[0];
    const int cosines[][2] = {{0, 127}, {2048, 0}, {4096, -127}, {6144, 0}};
    for (const auto& e : cosines) EXPECT_EQ(roto->cosineTable[e[0]], e[1]) << "cosine " << e[0];
    for (int i = 0; i < 8192; ++i) {
        ASSERT_GE(roto->sineTable[i], -127);
        ASSERT_GE(roto->cosineTable[i], -127);
    }
    // 127 sin(pi/4) = 89.80: truncated, and symmetric about zero.
    EXPECT_EQ(roto->sineTable[1024], 89);
    EXPECT_EQ(roto->sineTable[5120], -89);

    EXPECT_TRUE(roto->paletteDirty);
    const int entries[][4] = {{0, 0, 0, 0}, {100, 0, 16, 25}, {255, 0, 42, 63}};
    for (const auto& e : entries)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(roto->palette.bytes[3 * e[0] + c], e[1 + c]) << "entry " << e[0];
    roto->paletteDirty = false;
    const Palette before = roto->palette;
    roto->render(77);
    EXPECT_FALSE(roto->paletteDirty);
    EXPECT_EQ(0, std::memcmp(before.bytes, roto->palette.bytes, 768));
}

TEST_F(EffectRotozoomTest, AxisAlignedBoardAtTickZero) {
    roto->render(0);
    const int pixels[][3] = {
        {160, 120, 0}, {159, 120, 255}, {168, 120, 0}, {169, 120, 255},  // X = 127 u: 1016 < 1024 <= 1143
        {160, 128, 0}, {160, 129, 255}, {159, 119, 0}, {152, 120, 255},  // -1 + -1 is even; X = -1016 floors to -1
        {151, 120, 0},  // X = -1143 floors to -2
    };
    for (const auto& p : pixels) EXPECT_EQ(roto->frame.at(p[0], p[1]), p[2]) << "(" << p[0] << ", " << p[1] << ")";
}

// The whole band against the board formula, with the one dancer pixel of the
// expected frame number inverted: tests the board and the frame sequence.
TEST_F(EffectRotozoomTest, BoardAndDancerFrameSequence) {
    const int cases[][2] = {{0, 0},     {1, 0},     {128, 64},  {300, 150}, {510, 255}, {511, 255},
                            {512, 255}, {700, 161}, {1022, 0},  {1023, 0},  {1024, 0},  {1026, 1},
                            {5000, 196}};
    for (const auto& c : cases) {
        const int32_t ticks = c[0];
        scenetest::fill(roto->frame, 0x11);
        roto->render(ticks);
        EXPECT_TRUE(scenetest::outsideBandIs(roto->frame, 0x11)) << "ticks " << ticks;
        for (int y = 30; y < 210; ++y)
            for (int x = 0; x < 320; ++x) {
                uint8_t expected = boardPixel(x, y, ticks);
                if (y == kMarkerRow && x == c[1] + 20) expected ^= 0xFF;
                ASSERT_EQ(roto->frame.at(x, y), expected) << "ticks " << ticks << " at (" << x << ", " << y << ")";
            }
    }
}

}  // namespace
