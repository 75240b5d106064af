/*
 * Checks the cloud zoom effect: two layers of a 256-column texture, read at rows that move with
 * the ticks, are summed into the band, and a dancer frame inverts one pixel. build archives a
 * texture made by cloudValue, a small second cloud picture, and two marker dancers, one at row 50
 * and one at row 51, then enters the effect. cloudPixel and expectFrame rebuild the expected band
 * from the same texture bytes, so each test calls build first, with a texture height of its
 * choosing.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include "effects/effect_zoom.h"
#include "support/effects_fixture.h"

namespace {

// Lies inside the band, so the dancer's mark lands on the clouds.
constexpr int kMarkerRow = 50;

// Values stay within 0 to 127, so the doubled layer sums are always even.
uint8_t cloudValue(int x, int r) { return static_cast<uint8_t>((x * 7 + r * 13) & 0x7F); }

class EffectZoomTest : public testpc::PcTest {
protected:
    // The height parameter lets one test supply a texture too short for the rows the effect reads.
    void build(int cloudHeight) {
        cloud = scenetest::picture(256, cloudHeight, cloudValue);
        addPicture("cloud1.pcx", 256, cloudHeight, cloud);
        addPicture("cloud2.pcx", 8, 8, std::vector<uint8_t>(64, 3));
        const scenetest::DancerFiles marker = scenetest::markerDancer(kMarkerRow);
        addEntry("dance4.dat", marker.frames);
        addEntry("dance4b.dat", marker.offsetBytes());
        // expectFrame allows no mark on row 51, so these renders must never show frames from the
        // row-51 dancer.
        const scenetest::DancerFiles other = scenetest::markerDancer(kMarkerRow + 1);
        addEntry("dance2.dat", other.frames);
        addEntry("dance2b.dat", other.offsetBytes());
        writeArchive();
        zoom = std::make_unique<EffectZoom>();
        zoom->enter();
    }
    void TearDown() override {
        zoom.reset();
        PcTest::TearDown();
    }
    // Byte n of the texture as the fixture wrote it (0 past its end).
    int P(size_t n) const { return n < cloud.size() ? cloud[n] : 0; }
    uint8_t cloudPixel(int x, int y, uint32_t t) const {
        // The two layers move at one and two texture rows per tick and wrap at 256; at tick 0 both
        // read row y, so the pixel is 4 * P(255 y + x), and at tick 100 frame row 209 reads rows
        // 53 and 153.
        const size_t a = (t + y) % 256, b = (2 * t + y) % 256;
        return static_cast<uint8_t>(2 * (P(255 * a + x) + P(255 * b + x)));
    }
    void expectFrame(uint32_t ticks, int dancerFrame) const {
        for (int y = 30; y < 210; ++y)
            for (int x = 0; x < 320; ++x) {
                uint8_t expected = cloudPixel(x, y, ticks);
                // Dancer frame f marks column f + 20 on the marker row by inverting the cloud
                // value there.
                if (y == kMarkerRow && x == dancerFrame + 20) expected ^= 0xFF;
                ASSERT_EQ(zoom->frame.at(x, y), expected) << "ticks " << ticks << " at (" << x << ", " << y << ")";
            }
    }
    std::vector<uint8_t> cloud;
    std::unique_ptr<EffectZoom> zoom;
};

TEST_F(EffectZoomTest, FirstFrameIsFourTimesTheTextureRow) {
    build(256);
    EXPECT_STREQ(zoom->name(), "zoom");
    scenetest::fill(zoom->frame, 0x33);
    zoom->render(0);
    // Rows outside the band keep the 0x33 fill.
    EXPECT_TRUE(scenetest::outsideBandIs(zoom->frame, 0x33));
    for (int y = 30; y < 210; ++y)
        for (int x = 0; x < 320; ++x) {
            if (y == kMarkerRow && x == 20) continue;  // dancer frame 0
            ASSERT_EQ(zoom->frame.at(x, y), static_cast<uint8_t>(4 * P(255 * y + x))) << "(" << x << ", " << y << ")";
        }
    EXPECT_EQ(zoom->frame.at(20, kMarkerRow), static_cast<uint8_t>(4 * P(255 * kMarkerRow + 20)) ^ 0xFF);
}

TEST_F(EffectZoomTest, LayersWrapAt256TextureRows) {
    build(256);
    zoom->render(100);
    // Frame row 209 at ticks 100 reads texture rows 53 and 153.
    for (int x = 0; x < 320; ++x)
        ASSERT_EQ(zoom->frame.at(x, 209), static_cast<uint8_t>(2 * (P(255 * 53 + x) + P(255 * 153 + x)))) << x;
    // Each pair is a tick count and the dancer frame expected at that tick.
    const int cases[][2] = {{100, 50}, {255, 127}, {256, 128}, {511, 255}, {512, 255}, {1023, 0}, {1026, 1}, {90000, 200}};
    for (const auto& c : cases) {
        zoom->render(c[0]);
        expectFrame(static_cast<uint32_t>(c[0]), c[1]);
    }
}

TEST_F(EffectZoomTest, CloudsStayEvenAndTheDancerOdd) {
    build(256);
    // The dancer's inversion turns an even cloud value odd, so parity alone locates its mark.
    const int frames[][2] = {{0, 0}, {1, 0}, {2, 1}, {511, 255}, {512, 255}, {1023, 0}, {1026, 1}};
    for (const auto& f : frames) {
        zoom->render(f[0]);
        for (int y = 30; y < 210; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool dancer = y == kMarkerRow && x == f[1] + 20;
                ASSERT_EQ(zoom->frame.at(x, y) & 1, dancer ? 1 : 0) << "ticks " << f[0] << " at (" << x << ", " << y << ")";
            }
    }
}

// enter copies the base palette unclamped, for example entry 255's red byte as 126; render then
// caps every byte at 63 without marking the palette dirty, so entry 172's red byte of 65 becomes
// 63.
TEST_F(EffectZoomTest, PaletteIsClampedByRender) {
    build(256);
    EXPECT_TRUE(zoom->paletteDirty);
    EXPECT_EQ(zoom->palette.bytes[3 * 255], 126);  // enter copies the unclamped values
    zoom->paletteDirty = false;
    zoom->render(5);
    EXPECT_FALSE(zoom->paletteDirty);
    const int entries[][4] = {{0, 0, 0, 32},   {63, 15, 7, 1},  {64, 16, 8, 0},    {128, 32, 16, 0},
                              {169, 62, 31, 0}, {171, 63, 31, 0}, {172, 63, 32, 0}, {255, 63, 62, 0}};
    for (const auto& e : entries)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(zoom->palette.bytes[3 * e[0] + c], e[1 + c]) << "entry " << e[0];
    EXPECT_EQ(zoom->basePalette[3 * 172], 65);
    EXPECT_EQ(zoom->basePalette[3 * 255], 126);
    for (int n = 0; n < 768; ++n) ASSERT_EQ(zoom->palette.bytes[n], std::min<int>(63, zoom->basePalette[n])) << n;
}

TEST_F(EffectZoomTest, ASmallTextureShowsBlankRowsInsteadOfReadingPastIt) {
    // With 100 rows there are 25600 bytes; at tick 0, frame row 40 reads from offset 10200 + x,
    // which exists, while row 150 reads from offset 38250 + x, which is past the end and must come
    // out as 0.
    build(100);  // 25600 bytes: texture rows from 100 on are missing
    zoom->render(0);
    for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(zoom->frame.at(x, 40), static_cast<uint8_t>(4 * P(255 * 40 + x))) << x;
        ASSERT_EQ(zoom->frame.at(x, 150), 0) << x;
    }
}

}  // namespace
