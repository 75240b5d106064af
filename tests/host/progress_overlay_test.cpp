// The capture's progress line and the host overlay's font and drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/frontends/overlay.h"
#include "host/frontends/progress.h"

namespace {

TEST(ProgressLine, ClockFormat) {
    struct Case { double seconds; const char* text; };
    const Case cases[] = {
        {0, "0:00.0"},     {-3, "0:00.0"},     {9.99, "0:09.9"},   {59.96, "0:59.9"},
        {60, "1:00.0"},    {61.25, "1:01.2"},  {3725.5, "62:05.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::formatClock(c.seconds), c.text) << c.seconds;
}

TEST(ProgressLine, LineParts) {
    struct Case { host::ProgressState state; const char* text; };
    const Case cases[] = {
        // known length: percent, speed, time left = remaining show time / speed
        {{42, 256.2, 5.25}, "capture 0:42.0 / 4:16.2   16%  8.0x real time  0:27 left"},
        // slower than real time, an hour and more left
        {{10, 4000, 20}, "capture 0:10.0 / 66:40.0    0%  0.5x real time  2:13:00 left"},
        // past the expected end: 100 %, nothing left
        {{300, 256, 30}, "capture 5:00.0 / 4:16.0  100%  10.0x real time  0:00 left"},
        // length unknown: no percent, no time left
        {{42, 0, 6}, "capture 0:42.0  7.0x real time"},
        // too early to tell a speed
        {{0.1, 20, 0.05}, "capture 0:00.1 / 0:20.0    0%"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::formatProgress(c.state), c.text);
}

TEST(OverlayFont, EveryShownCharacterHasItsOwnGlyph) {
    const std::string shown = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.,:-+_/%()=!?'";
    std::set<std::vector<uint8_t>> seen;
    for (char c : shown) {
        const uint8_t* g = host::glyph(c);
        ASSERT_NE(g, nullptr) << c;
        std::vector<uint8_t> rows(g, g + host::kGlyphHeight);
        for (uint8_t r : rows) EXPECT_EQ(r & ~0x1F, 0) << "glyph wider than 5 columns: " << c;
        EXPECT_TRUE(seen.insert(rows).second) << "two characters share a glyph: " << c;
    }
    // Lower case is drawn as upper case; control characters have no glyph.
    EXPECT_EQ(host::glyph('q'), host::glyph('Q'));
    EXPECT_EQ(host::glyph('\t'), nullptr);
    EXPECT_EQ(host::glyph(static_cast<char>(0xC3)), nullptr);
    // A space is blank.
    for (int y = 0; y < host::kGlyphHeight; ++y) EXPECT_EQ(host::glyph(' ')[y], 0);
}

// A canvas with guard bytes around it, so a write outside shows.
struct Canvas {
    static constexpr int W = 40, H = 20, kGuard = 64;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(W * H * 3 + 2 * kGuard, 0xAB);
    Canvas() { std::memset(bytes.data() + kGuard, 0x80, W * H * 3); }
    host::RgbImage image() { return {W, H, bytes.data() + kGuard}; }
    const uint8_t* px(int x, int y) const { return bytes.data() + kGuard + (y * W + x) * 3; }
    bool guardsIntact() const {
        for (int i = 0; i < kGuard; ++i)
            if (bytes[i] != 0xAB || bytes[bytes.size() - 1 - i] != 0xAB) return false;
        return true;
    }
};

TEST(OverlayDrawing, TextLandsWhereAskedAndIsClipped) {
    Canvas c;
    host::drawText(c.image(), 2, 3, "1", {255, 0, 0});
    // '1' has its stem in column 2 of the glyph on every row but the last.
    EXPECT_EQ(c.px(2 + 2, 3 + 1)[0], 255);
    EXPECT_EQ(c.px(2 + 2, 3 + 1)[1], 0);
    EXPECT_EQ(c.px(2 + 0, 3 + 1)[0], 0x80);  // not lit
    EXPECT_EQ(c.px(0, 0)[0], 0x80);

    // Hanging off every edge: only the part inside is drawn, nothing outside.
    for (auto [x, y] : {std::pair{-3, -4}, {Canvas::W - 2, Canvas::H - 3}, {-100, 5}, {5, 100}})
        host::drawText(c.image(), x, y, "W8%", {0, 255, 0});
    EXPECT_TRUE(c.guardsIntact());
}

TEST(OverlayDrawing, PanelShadesOnlyItsBox) {
    Canvas c;
    host::drawPanel(c.image(), 1, 1, {"AB", "C"});
    int w = host::textWidth("AB") + 6, h = 2 * host::kLineHeight + 4;
    for (int y = 0; y < Canvas::H; ++y)
        for (int x = 0; x < Canvas::W; ++x) {
            bool inside = x >= 1 && x < 1 + w && y >= 1 && y < 1 + h;
            if (!inside) EXPECT_EQ(c.px(x, y)[0], 0x80) << x << "," << y;
            else EXPECT_NE(c.px(x, y)[0], 0x80) << x << "," << y;  // shaded or lit
        }
    EXPECT_TRUE(c.guardsIntact());
}

}  // namespace
