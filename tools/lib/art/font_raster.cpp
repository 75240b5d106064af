/*
 * Wraps a FreeType library and face at one pixel size. glyph() renders a character and copies its
 * coverage out of the face's shared glyph slot, which the next call overwrites. textWidth() and
 * drawText() walk a string byte by byte and add each glyph's advance plus the kerning to the
 * following byte.
 */
#include "art/font_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>

namespace art {

// Frees the face before the library it came from; either pointer may still be null when open()
// stopped part way.
struct FontFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

std::unique_ptr<FontFace> FontFace::open(const std::string& path, int pixelSize, std::string& error) {
    // On each early return this unique_ptr destroys the partly built object, and its Impl releases
    // whatever FreeType objects already exist.
    std::unique_ptr<FontFace> f(new FontFace());
    f->impl_ = std::make_unique<Impl>();
    if (FT_Init_FreeType(&f->impl_->library) != 0) {
        error = "FreeType did not start";
        return nullptr;
    }
    if (FT_New_Face(f->impl_->library, path.c_str(), 0, &f->impl_->face) != 0) {
        error = "can't open font " + path;
        return nullptr;
    }
    if (FT_Set_Pixel_Sizes(f->impl_->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        error = "font " + path + " has no size " + std::to_string(pixelSize);
        return nullptr;
    }
    f->family_ = f->impl_->face->family_name ? f->impl_->face->family_name : "font";
    f->pixelSize_ = pixelSize;
    return f;
}

FontFace::~FontFace() = default;

bool FontFace::glyph(uint32_t code, Glyph& out) const {
    FT_Face face = impl_->face;
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = face->glyph->bitmap;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    // The advance is in 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel,
    // e.g. 600 becomes 632 >> 6 = 9.
    out.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    out.coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
    // Rows are read through the bitmap's pitch and packed tightly into width * height bytes.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.coverage[static_cast<size_t>(y) * out.width + x] = bm.buffer[y * bm.pitch + x];
    return true;
}

int FontFace::kerning(uint32_t first, uint32_t second) const {
    FT_Face face = impl_->face;
    if (!FT_HAS_KERNING(face)) return 0;
    FT_Vector k;
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, first), FT_Get_Char_Index(face, second), FT_KERNING_DEFAULT,
                       &k) != 0)
        return 0;
    // Rounds the 26.6 kerning to the nearest pixel symmetrically about zero: 100 gives 2 and -100
    // gives -2.
    return static_cast<int>(k.x >= 0 ? (k.x + 32) >> 6 : -((-k.x + 32) >> 6));
}

bool FontFace::hasKerning() const { return FT_HAS_KERNING(impl_->face); }

int FontFace::textWidth(const std::string& text) const {
    int pen = 0;
    Glyph g;
    for (size_t i = 0; i < text.size(); ++i) {
        // Each byte is taken as one character code, with no multi-byte decoding.
        const uint32_t c = static_cast<unsigned char>(text[i]);
        if (glyph(c, g)) pen += g.advance;
        // Kerning to the next byte is added even when this byte has no glyph.
        if (i + 1 < text.size()) pen += kerning(c, static_cast<unsigned char>(text[i + 1]));
    }
    return pen;
}

void FontFace::drawText(art::Canvas& canvas, int x, int baseline, const std::string& text, uint8_t lo,
                        uint8_t hi) const {
    int pen = x;
    Glyph g;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t c = static_cast<unsigned char>(text[i]);
        if (glyph(c, g)) {
            for (int y = 0; y < g.height; ++y) {
                for (int k = 0; k < g.width; ++k) {
                    const int cov = g.coverage[static_cast<size_t>(y) * g.width + k];
                    if (cov == 0) continue;
                    const int px = pen + g.left + k, py = baseline - g.top + y;
                    if (!canvas.inside(px, py)) continue;
                    // Integer scaling into lo..hi: with lo = 10, hi = 200 and cov = 128 this is 10
                    // + 24320 / 255 = 105. std::max keeps a brighter pixel that is already there.
                    const uint8_t v = static_cast<uint8_t>(lo + cov * (hi - lo) / 255);
                    canvas.at(px, py) = std::max(canvas.at(px, py), v);
                }
            }
            pen += g.advance;
        }
        if (i + 1 < text.size()) pen += kerning(c, static_cast<unsigned char>(text[i + 1]));
    }
}

std::string findDataFont(const std::vector<std::string>& candidates) {
    for (const std::string& c : candidates) {
        std::error_code ec;
        // The error_code overload reports a filesystem error as a skipped candidate rather than
        // throwing.
        if (std::filesystem::is_regular_file(c, ec)) return c;
    }
    return {};
}

}  // namespace art
