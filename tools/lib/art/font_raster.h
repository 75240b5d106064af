// Glyphs rasterised with FreeType from a font file of the system (the
// pictures' lettering and the scroller's bitmap font).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "art/canvas.h"

namespace art {

class FontFace {
public:
    struct Glyph {
        int width = 0, height = 0;  // bitmap size
        int left = 0, top = 0;      // bitmap origin from the pen, top above the baseline
        int advance = 0;            // pixels
        std::vector<uint8_t> coverage;  // width * height, 0..255
    };

    // nullptr and `error` set when the file cannot be opened as a font.
    static std::unique_ptr<FontFace> open(const std::string& path, int pixelSize, std::string& error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // False when the font has no glyph for `code`.
    bool glyph(uint32_t code, Glyph& out) const;
    // Extra advance in pixels between two characters (kerning table).
    int kerning(uint32_t first, uint32_t second) const;
    // Whether the face has a kerning table at all.
    bool hasKerning() const;
    const std::string& familyName() const { return family_; }
    int pixelSize() const { return pixelSize_; }

    // Width of a string set with advances and kerning.
    int textWidth(const std::string& text) const;
    // Draws text with its baseline at `baseline`, starting at pen x.  Each
    // pixel takes the larger of its value and lo + coverage * (hi - lo) / 255
    // (nothing where the coverage is 0).
    void drawText(art::Canvas& canvas, int x, int baseline, const std::string& text, uint8_t lo, uint8_t hi) const;

private:
    FontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string family_;
    int pixelSize_ = 0;
};

// The font file the data is made from: the first of the candidates that
// exists, or an empty string.
std::string findDataFont(const std::vector<std::string>& candidates);

}  // namespace art
