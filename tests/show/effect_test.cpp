// Effect::present: page choice, palette rules, plane copies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "pc/pc.h"
#include "support/vga_pc.h"
#include "video/effect.h"
#include "video/modex.h"

namespace {

// One plane's share of a 320×240 page, 76800 / 4 bytes; the second page starts at this offset in
// each plane.
constexpr uint32_t kPageBytes = 19200;

// With empty render and enter, present and the constructor are the only code under test.
class PlainEffect : public Effect {
public:
    void render(int32_t) override {}
    void enter() override {}
};

// Plane p, byte i of the frame holds (seed + p * 31 + i) & 0xFF.
void fillFrame(PlanarFrame& f, int seed) {
    for (int p = 0; p < 4; ++p)
        for (uint32_t i = 0; i < kPageBytes; ++i) f.planes[p][i] = static_cast<uint8_t>(seed + p * 31 + i);
}

class EffectPresentTest : public testpc::VgaPcTest {
protected:
    void SetUp() override { initModeX(); }
    // True when all four planes at offset start equal the frame's planes.
    bool pageHolds(uint32_t start, const PlanarFrame& f) {
        for (int p = 0; p < 4; ++p)
            if (std::memcmp(vga_.plane(p) + start, f.planes[p], kPageBytes) != 0) return false;
        return true;
    }
    PlainEffect effect_;
};

TEST_F(EffectPresentTest, ToggleOneDrawsPageZeroAndShowsPageOneThenTheOtherWayRound) {
    struct Case { int32_t toggle; uint32_t drawn, other, shown; };
    // toggle 1 draws at offset 0 and displays 19200, and toggle 0 does the reverse; the page not
    // drawn must keep its bytes.
    const Case cases[] = {{1, 0, kPageBytes, kPageBytes}, {0, kPageBytes, 0, 0}};
    effect_.paletteDirty = false;
    int seed = 3;
    for (const Case& c : cases) {
        PlanarFrame before;
        for (int p = 0; p < 4; ++p) std::memcpy(before.planes[p], vga_.plane(p) + c.other, kPageBytes);
        fillFrame(effect_.frame, seed++);
        effect_.present(c.toggle);
        EXPECT_TRUE(pageHolds(c.drawn, effect_.frame)) << "toggle " << c.toggle;
        EXPECT_TRUE(pageHolds(c.other, before)) << "toggle " << c.toggle;
        EXPECT_EQ(vga_.displayStart(), c.shown);
        EXPECT_EQ(vga_.latchedStart(), c.shown);  // already in force on return
    }
    // present only reads the frame.
    PlanarFrame expect;
    fillFrame(expect, seed - 1);
    // seed - 1 is the seed of the last frame presented.
    EXPECT_EQ(std::memcmp(expect.planes, effect_.frame.planes, sizeof expect.planes), 0);
}

TEST_F(EffectPresentTest, DirtyPaletteIsUploadedWithEntryZeroForcedBlack) {
    // Entry 0 starts as 63, 62, 61, so the zeros checked below show it was forced black.
    for (int i = 0; i < 768; ++i) effect_.palette.bytes[i] = static_cast<uint8_t>(63 - i % 64);
    effect_.paletteDirty = true;
    effect_.present(1);
    EXPECT_FALSE(effect_.paletteDirty);
    EXPECT_EQ(effect_.palette.bytes[0], 0);
    EXPECT_EQ(effect_.palette.bytes[1], 0);
    EXPECT_EQ(effect_.palette.bytes[2], 0);
    EXPECT_EQ(vga_.dacEntry(0), (std::array<uint8_t, 3>{0, 0, 0}));
    for (int i = 1; i < 256; ++i) {
        auto e = vga_.dacEntry(i);
        ASSERT_EQ(e[0], effect_.palette.bytes[3 * i]) << i;
        ASSERT_EQ(e[2], effect_.palette.bytes[3 * i + 2]) << i;
    }
}

TEST_F(EffectPresentTest, CleanPaletteLeavesTheDacAlone) {
    for (int i = 0; i < 768; ++i) effect_.palette.bytes[i] = 20;
    effect_.paletteDirty = true;
    effect_.present(1);
    // Changed without raising the flag: nothing reaches the DAC, entry 0
    // is still forced black in the effect's own palette.
    std::memset(effect_.palette.bytes, 40, sizeof effect_.palette.bytes);
    int dacWrites = 0;
    // Counts writes to port 0x3C9, the DAC data port.
    machine_.setPortObserver([&](uint16_t port, uint16_t, bool write, int) { dacWrites += write && port == 0x3C9; });
    effect_.present(0);
    machine_.setPortObserver(nullptr);
    EXPECT_EQ(dacWrites, 0);
    EXPECT_EQ(vga_.dacEntry(7), (std::array<uint8_t, 3>{20, 20, 20}));
    EXPECT_EQ(effect_.palette.bytes[0], 0);
    EXPECT_EQ(effect_.palette.bytes[3], 40);
}

TEST_F(EffectPresentTest, PaletteGoesOutAfterTheFlipInsideTheRetrace) {
    effect_.paletteDirty = true;
    std::memset(effect_.palette.bytes, 10, sizeof effect_.palette.bytes);
    int retraceAtFirstDacWrite = -1;
    uint32_t startAtFirstDacWrite = 0;
    machine_.setPortObserver([&](uint16_t port, uint16_t, bool write, int) {
        if (write && port == 0x3C9 && retraceAtFirstDacWrite < 0) {
            // Bit 3 of 0x3DA is vertical retrace; latchedStart shows the flip to page 19200 was
            // already in force.
            retraceAtFirstDacWrite = (pc::inp(0x3DA) & 0x08) != 0;
            startAtFirstDacWrite = vga_.latchedStart();
        }
    });
    effect_.present(1);
    machine_.setPortObserver(nullptr);
    EXPECT_EQ(retraceAtFirstDacWrite, 1);
    EXPECT_EQ(startAtFirstDacWrite, kPageBytes);
}

TEST(EffectTest, NewEffectHasAnAllZeroFrame) {
    // Placement new into 0xAA-filled storage shows the constructor zeroes the frame itself rather
    // than finding zeroed memory.
    alignas(PlainEffect) unsigned char storage[sizeof(PlainEffect)];
    std::memset(storage, 0xAA, sizeof storage);
    auto* e = new (storage) PlainEffect();
    size_t nonzero = 0;
    for (int p = 0; p < 4; ++p)
        for (uint32_t i = 0; i < kPageBytes; ++i) nonzero += e->frame.planes[p][i] != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_STREQ(e->name(), "effect");
    e->~PlainEffect();
}

}  // namespace
