#include <cstring>
#include <memory>

#include "effects/effect_rotozoom.h"
#include "support/effects_fixture.h"

namespace {

// Frame k of the test dancer marks the one pixel (k + 20, row): above the band
// for the frame sequence, inside it where the overlay meets the board.
constexpr int kMarkerRow = 10;
constexpr int kInBandRow = 120;

class EffectRotozoomTest : public testpc::PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        const scenetest::DancerFiles dancer = scenetest::markerDancer(markerRow());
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
    virtual int markerRow() const { return kMarkerRow; }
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

// Board pixels worked out by hand: X = u c + v s, Y = v c - u s with u = x - 160,
// v = y - 120; the pixel is 255 where floor(X / 1024) + floor(Y / 1024) is odd.
TEST_F(EffectRotozoomTest, HandWorkedBoardAtOtherAngles) {
    const struct {
        int32_t ticks;
        int x, y, value;
    } cases[] = {
        // Ticks 64: s = sine[1024] = 89, c = cosine[2048] = 0, so X = 89 v, Y = -89 u.
        {64, 160, 120, 0},    // 0 + 0
        {64, 171, 120, 255},  // Y = -979: 0 + -1
        {64, 172, 120, 0},    // Y = -1068: 0 + -2
        {64, 148, 120, 255},  // Y = 1068: 0 + 1
        {64, 149, 120, 0},    // Y = 979: 0 + 0
        {64, 160, 132, 255},  // X = 1068: 1 + 0
        {64, 160, 131, 0},    // X = 979: 0 + 0
        {64, 172, 132, 255},  // 1 + -2
        // Ticks 128: s = sine[2048] = 127, c = cosine[4096] = -127, so
        // X = 127 (v - u), Y = -127 (u + v): squares on the diagonals.
        {128, 169, 120, 0},    // X = Y = -1143: -2 + -2
        {128, 160, 121, 255},  // X = 127, Y = -127: 0 + -1
        {128, 160, 119, 255},  // X = -127, Y = 127: -1 + 0
        {128, 165, 124, 255},  // X = -127, Y = -1143: -1 + -2
        {128, 100, 68, 255},   // X = 1016, Y = 14224: 0 + 13
        {128, 100, 70, 0},     // X = 1270, Y = 13970: 1 + 13
    };
    for (const auto& c : cases) {
        roto->render(c.ticks);
        EXPECT_EQ(roto->frame.at(c.x, c.y), c.value) << "ticks " << c.ticks << " at (" << c.x << ", " << c.y << ")";
    }
}

// Above the band the board never redraws, so the dancer's pixel shows as the
// fill inverted: the frame number f at ticks t marks (f + 20, 10).
TEST_F(EffectRotozoomTest, DancerFrameSequenceOutsideTheBand) {
    const int cases[][2] = {{0, 0},     {1, 0},     {128, 64},  {300, 150}, {510, 255}, {511, 255},
                            {512, 255}, {700, 161}, {1022, 0},  {1023, 0},  {1024, 0},  {1026, 1},
                            {5000, 196}};
    for (const auto& c : cases) {
        scenetest::fill(roto->frame, 0x11);
        roto->render(c[0]);
        for (int y = 0; y < 240; ++y) {
            if (y == 30) y = 210;
            for (int x = 0; x < 320; ++x) {
                const uint8_t expected = y == kMarkerRow && x == c[1] + 20 ? 0xEE : 0x11;
                ASSERT_EQ(roto->frame.at(x, y), expected) << "ticks " << c[0] << " at (" << x << ", " << y << ")";
            }
        }
        for (int y = 30; y < 210; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t v = roto->frame.at(x, y);
                ASSERT_TRUE(v == 0 || v == 255) << "ticks " << c[0] << " at (" << x << ", " << y << ") is " << int(v);
            }
        // Drawn again over the same frame, the pixel toggles back.
        roto->render(c[0]);
        EXPECT_EQ(roto->frame.at(c[1] + 20, kMarkerRow), 0x11) << "ticks " << c[0];
    }
}

class EffectRotozoomInBandTest : public EffectRotozoomTest {
protected:
    int markerRow() const override { return kInBandRow; }
};

// At ticks 0 the board under (20, 120) is 0 (X = 127 * -140 = -17780 floors to
// -18, Y = 0: even); frame 0 inverts it to 255 and leaves its neighbours.
TEST_F(EffectRotozoomInBandTest, DancerInvertsTheBoardUnderIt) {
    roto->render(0);
    EXPECT_EQ(roto->frame.at(19, kInBandRow), 0);
    EXPECT_EQ(roto->frame.at(20, kInBandRow), 255);
    EXPECT_EQ(roto->frame.at(21, kInBandRow), 0);
}

}  // namespace
