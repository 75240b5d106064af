// The bitmap font of the end scroller: a text descriptor of key=value lines
// (a first line the reader skips, common, page, chars count with one char
// line per glyph, kernings count with one kerning line per pair) and the page
// picture the glyphs are cut from, 256 pixels wide.
#pragma once

#include <string>
#include <vector>

#include "art/font_raster.h"
#include "art/canvas.h"

namespace formats {

constexpr int kFontPageWidth = 256;
constexpr size_t kFontPageNameMax = 14;

struct BitmapFontFiles {
    std::string descriptor;
    art::Canvas page;  // 256 wide; glyph values 0..255 (coverage)
};

struct BitmapFontLayout {
    std::string pageName;     // archive entry of the page picture, at most 14 characters
    int firstChar = 33;       // glyphs for these codes (space is the reader's own 8 pixels)
    int lastChar = 122;
    int maxBottom = 29;       // every glyph's yoffset + height stays at or below this
    int maxLineRows = 0;      // if above 0: the glyphs' rows from the highest top to the lowest bottom
};

// False (and `error`) when the page name is too long, a glyph is missing,
// the glyphs do not fit the page, reach below maxBottom or span more than
// maxLineRows.
bool buildBitmapFont(const art::FontFace& face, const BitmapFontLayout& layout, BitmapFontFiles& out,
                     std::string& error);

// The font file rasterised at the largest pixel size from `largest` down to 8
// whose glyphs meet `layout`; `size` is the size taken.  False (and `error`)
// when the file can't be opened or no size fits.
bool buildLargestBitmapFont(const std::string& fontPath, int largest, const BitmapFontLayout& layout,
                            BitmapFontFiles& out, int& size, std::string& error);

}  // namespace formats
