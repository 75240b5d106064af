/*
 * Turns a rasterised face into the end scroller's bitmap font. Each glyph from firstChar to
 * lastChar is fetched and checked against the layout's vertical limits. The glyphs are then
 * shelf-packed into a 256-wide coverage page, and a text descriptor is written with info, common,
 * page, char and kerning lines. buildBitmapFont works at one pixel size. buildLargestBitmapFont
 * opens a fresh face at each size from the largest down and keeps the first one that passes. On
 * failure `out` may already be partly overwritten.
 */
#include "formats/font_writer.h"

#include <algorithm>
#include <cstdio>

namespace formats {

namespace {
// One glyph on its way to the page: its character code, its raster, its packed position and its
// image width, which includes any positive left bearing.
struct Placed {
    int code;
    art::FontFace::Glyph g;
    int x = 0, y = 0;   // in the page
    int width = 0;      // image width: left bearing columns plus the bitmap
};

// printf-style formatting into a 160-byte buffer, so snprintf cuts each result off at 159
// characters.
std::string format(const char* fmt, auto... args) {
    char line[160];
    std::snprintf(line, sizeof line, fmt, args...);
    return line;
}
}  // namespace

bool buildBitmapFont(const art::FontFace& face, const BitmapFontLayout& layout, BitmapFontFiles& out,
                     std::string& error) {
    // The limit is kFontPageNameMax; the message spells it out as 14.
    if (layout.pageName.empty() || layout.pageName.size() > kFontPageNameMax) {
        error = "font page name '" + layout.pageName + "' must have 1 to 14 characters";
        return false;
    }
    std::vector<Placed> glyphs;
    // base ends as the highest glyph top above the baseline. Each glyph's yoffset is base - top,
    // so the tallest glyph sits at row 0.
    int base = 0;
    for (int c = layout.firstChar; c <= layout.lastChar; ++c) {
        Placed p;
        p.code = c;
        if (!face.glyph(static_cast<uint32_t>(c), p.g)) {
            error = "font " + face.familyName() + " has no glyph for character " + std::to_string(c);
            return false;
        }
        // The reader places a glyph's image at the pen without its x offset,
        // so a left bearing is kept as blank columns of the image.
        p.width = std::max(0, p.g.left) + p.g.width;
        // Example: tops of 12 and 9 give base 12, so those glyphs get yoffsets 0 and 3.
        base = std::max(base, p.g.top);
        glyphs.push_back(std::move(p));
    }
    if (layout.maxLineRows > 0) {
        int bottom = 0;
        // bottom is the lowest row any glyph reaches below the common top. For example, base 12
        // with a glyph of top 9 and height 14 reaches row 3 + 14 = 17.
        for (const Placed& p : glyphs) bottom = std::max(bottom, base - p.g.top + p.g.height);
        if (bottom > layout.maxLineRows) {
            error = "glyphs of " + face.familyName() + " at " + std::to_string(face.pixelSize()) + " pixels span " +
                    std::to_string(bottom) + " rows, more than " + std::to_string(layout.maxLineRows);
            return false;
        }
    }
    // Shelf packing, one pixel apart.
    int x = 0, y = 0, shelf = 0;
    // Glyphs go left to right with a one-pixel gap. When the next one would pass column 256, a new
    // shelf starts one row below the tallest glyph of the current shelf. With widths 100, 100 and
    // 60, the third would end at 202 + 60 = 262, so it opens the next shelf.
    for (Placed& p : glyphs) {
        if (x + p.width > kFontPageWidth) {
            x = 0;
            y += shelf + 1;
            shelf = 0;
        }
        p.x = x;
        p.y = y;
        x += p.width + 1;
        shelf = std::max(shelf, p.g.height);
    }
    // Rounds the used height up to a multiple of 8 and always adds at least one row. For example,
    // a last shelf at y 40 that is 13 tall gives (53 + 8) / 8 * 8 = 56.
    const int pageHeight = (y + shelf + 8) / 8 * 8;
    out.page = art::Canvas(kFontPageWidth, pageHeight, 0);
    int lineHeight = 0;
    for (Placed& p : glyphs) {
        const int yoffset = base - p.g.top;
        // This check runs after out.page has been replaced, so a failure here leaves the new,
        // half-drawn page in `out`.
        if (yoffset + p.g.height > layout.maxBottom) {
            error = "glyph " + std::to_string(p.code) + " reaches row " + std::to_string(yoffset + p.g.height) +
                    ", below the limit " + std::to_string(layout.maxBottom);
            return false;
        }
        // lineHeight is the lowest bottom row of any glyph. It goes into the common line.
        lineHeight = std::max(lineHeight, yoffset + p.g.height);
        // A positive left bearing becomes blank columns of the page, which starts at 0. A negative
        // one is left to xoffset in the char line.
        const int shift = std::max(0, p.g.left);
        for (int j = 0; j < p.g.height; ++j)
            for (int k = 0; k < p.g.width; ++k)
                out.page.at(p.x + shift + k, p.y + j) = p.g.coverage[static_cast<size_t>(j) * p.g.width + k];
    }

    std::string d;
    d += format("info face=\"%s\" size=%d bold=0 italic=0 charset=\"\" unicode=0 stretchH=100 smooth=1 aa=1 "
                "padding=0,0,0,0 spacing=1,1\n",
                face.familyName().c_str(), face.pixelSize());
    d += format("common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0 alphaChnl=0 redChnl=0 "
                "greenChnl=0 blueChnl=0\n",
                lineHeight, base, kFontPageWidth, pageHeight);
    d += format("page id=0 file=\"%s\"\n", layout.pageName.c_str());
    d += format("chars count=%d\n", static_cast<int>(glyphs.size()));
    for (const Placed& p : glyphs) {
        // width is the image width including the bearing columns. xoffset carries only a negative
        // bearing, since a positive one is already inside the image.
        d += format("char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15\n",
                    p.code, p.x, p.y, p.width, p.g.height, std::min(0, p.g.left), base - p.g.top, p.g.advance);
    }
    // Kerning lines are read at fixed columns: the first code at 14, the
    // second at 25 and the amount at 36.
    std::vector<std::string> kernings;
    // Every ordered pair of glyphs is queried and only nonzero amounts are kept. "kerning first="
    // is 14 characters and each %-4d pads a code to four columns, so the fixed columns hold only
    // while codes have at most four digits.
    for (const Placed& a : glyphs) {
        for (const Placed& b : glyphs) {
            const int amount = face.kerning(static_cast<uint32_t>(a.code), static_cast<uint32_t>(b.code));
            if (amount != 0) kernings.push_back(format("kerning first=%-4dsecond=%-4damount=%d\n", a.code, b.code, amount));
        }
    }
    d += format("kernings count=%d\n", static_cast<int>(kernings.size()));
    for (const std::string& k : kernings) d += k;
    out.descriptor = std::move(d);
    return true;
}

bool buildLargestBitmapFont(const std::string& fontPath, int largest, const BitmapFontLayout& layout,
                            BitmapFontFiles& out, int& size, std::string& error) {
    constexpr int kSmallest = 8;
    std::string why;
    // Failing to open the face ends the search with open's error. A failed size only overwrites
    // `why`, so the final message gives size 8's reason. When no size fits, `size` is left at 7.
    for (size = largest; size >= kSmallest; --size) {
        auto face = art::FontFace::open(fontPath, size, error);
        if (!face) return false;
        if (buildBitmapFont(*face, layout, out, why)) return true;
    }
    error = "no size of " + fontPath + " from " + std::to_string(largest) + " down to " + std::to_string(kSmallest) +
            " pixels fits the font's limits: " + why;
    return false;
}

}  // namespace formats
