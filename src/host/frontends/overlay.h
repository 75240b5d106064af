// What the host draws over the picture in the window: a small status panel
// (F1) and short notes (where a screenshot went).  It draws into the host's
// own copy of the picture, never into the emulated frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// A 5 x 7 bitmap font of our own: digits, upper-case letters (lower case is
// drawn as upper case) and a few symbols.  Each glyph is seven rows, bit 4
// the leftmost column.  Unknown characters give nullptr.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = kGlyphWidth + 1;
constexpr int kLineHeight = kGlyphHeight + 2;
const uint8_t* glyph(char c);

struct Rgb { uint8_t r, g, b; };

// A 24-bit RGB picture (row after row, 3 bytes a pixel).
struct RgbImage {
    int width = 0, height = 0;
    uint8_t* pixels = nullptr;
};

// Width in pixels of one line of text.
int textWidth(const std::string& text);

// Draws `text` with its top-left corner at (x, y); clipped to the image.
// Characters without a glyph are drawn as a hollow box.
void drawText(RgbImage image, int x, int y, const std::string& text, Rgb colour);

// Darkens the rectangle to a quarter of its brightness (panel background).
void shadeRect(RgbImage image, int x, int y, int w, int h);

// A panel of lines in the top-left corner: shaded box, light text.
void drawPanel(RgbImage image, int x, int y, const std::vector<std::string>& lines);

}  // namespace host
