// Lines of text drawn from glyph images cut out of one page picture, after a
// plain-text font descriptor of key=value lines in the archive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/pcx_image.h"

struct Glyph {
    uint8_t present;  // 1 once a char line for this code has been read
    int32_t x, y;     // top-left of the glyph image on the page
    int32_t width, height;
    int32_t xoffset;  // stored; drawing puts the left edge at the pen
    int32_t yoffset;  // rows from the line's top to the image's first row
    int32_t xadvance;
    int32_t kerning[256];  // extra advance when that code follows
};

class BitmapFont {
public:
    static constexpr int kGlyphCount = 255;   // codes 0..254
    static constexpr int kLineBuffer = 150;   // a line and its line feed fit in 149
    static constexpr int kMaxPageName = 14;
    static constexpr int kPageStride = 256;   // glyph rows on the page, whatever its width
    static constexpr int kCanvasWidth = 320;
    static constexpr int kSpaceAdvance = 8;

    // Loads the descriptor `descriptorName` and its page picture from the
    // archive.  A damaged descriptor prints one line and exits 255.
    explicit BitmapFont(const char* descriptorName);
    // A font without glyphs or page (the pieces below fill it).
    BitmapFont();
    ~BitmapFont();
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    // Width in pixels that drawText advances over `text`.
    int textWidth(const char* text) const;
    // Draws `text` with the pen from column x, glyph rows counted from row y,
    // into a canvas of `canvasRows` rows of 320 bytes, keeping the larger value
    // per byte.  Whatever falls outside the canvas is left out.
    void drawText(uint8_t* canvas, int x, int y, const char* text, int canvasRows = 240) const;

    // The descriptor text on its own: fills the glyphs and the common fields
    // and names the page (at most 14 characters).  nullptr, or why not.
    const char* parseDescriptor(const char* text, size_t size, const char* descriptorName,
                                char pageName[kMaxPageName + 1]);
    // Takes `picture` (owned from here on) as the page: nullptr.  When a
    // present glyph's rectangle does not lie on it, the picture is deleted,
    // the font keeps no page and draws nothing, and the reason is returned.
    const char* attachPage(PcxImage* picture);

    PcxImage* page = nullptr;
    Glyph* glyphs = nullptr;  // kGlyphCount records, one block
    int32_t pages = 0;
    int32_t scaleW = 0;
    int32_t scaleH = 0;
    int32_t lineHeight = 0;

private:
    char name_[64] = {};
    char error_[200] = {};
};
