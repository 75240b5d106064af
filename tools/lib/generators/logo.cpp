// The group logo: the name as airbrushed chrome.  The glyph outlines become a
// bevelled height map through the distance transform; each pixel looks up a
// sky-horizon-ground ramp at its height in the word, pushed by its normal, so
// bevels facing up mirror the sky and bevels facing down the warm ground.
#include <algorithm>
#include <cmath>

#include "art/art_kit.h"
#include "generators/content.h"

namespace generators {
namespace {

#include "../../content/text.inc"

constexpr int kWidth = 320, kHeight = 200;
// Palette layout: 0 black, then the glow, the chrome ramp (sky at the low
// end, the horizon, the ground at the high end), the highlight rim and glints,
// the tagline.
constexpr int kGlow = 1, kGlowCount = 31;
constexpr int kChrome = 32, kChromeCount = 192;
constexpr int kRim = 224, kRimCount = 16;
constexpr int kTag = 240, kTagCount = 16;
// Picture row the show unfolds from: it must run through the letters.
constexpr int kUnfoldRow = 60;
constexpr double kBevel = 3.5;  // pixels of rounded edge inside each stroke

void makePalette(art::Palette8& pal) {
    pal.set(0, 0, 0, 0);
    art::fillStops(pal, kGlow, kGlow + kGlowCount - 1,
                   {{0.0, {2, 1, 8}}, {0.45, {34, 18, 92}}, {0.8, {78, 60, 190}}, {1.0, {140, 130, 240}}});
    // The horizon sits just past the middle: pale sky right above a dark band.
    art::fillStops(pal, kChrome, kChrome + kChromeCount - 1,
                   {{0.00, {14, 16, 70}},
                    {0.22, {40, 64, 170}},
                    {0.42, {120, 170, 245}},
                    {0.535, {232, 244, 255}},
                    {0.55, {36, 22, 64}},
                    {0.62, {86, 38, 62}},
                    {0.78, {196, 96, 52}},
                    {0.92, {250, 178, 92}},
                    {1.00, {255, 236, 176}}});
    art::fillStops(pal, kRim, kRim + kRimCount - 1,
                   {{0.0, {170, 150, 120}}, {0.6, {250, 236, 190}}, {1.0, {255, 255, 255}}});
    art::fillStops(pal, kTag, kTag + kTagCount - 1,
                   {{0.0, {20, 12, 50}}, {0.6, {130, 110, 210}}, {1.0, {220, 210, 255}}});
}

// Sets the word with extra tracking so that every letter keeps room for its
// glow; returns the coverage (0..255) and each letter's left and right edge.
art::Canvas setWord(const art::FontFace& face, int tracking, int baseline, std::vector<int>& lefts) {
    const std::string text = kLogoText;
    int width = face.textWidth(text) + tracking * static_cast<int>(text.size() - 1);
    art::Canvas cover(kWidth, kHeight, 0);
    int pen = (kWidth - width) / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        lefts.push_back(pen);
        face.drawText(cover, pen, baseline, text.substr(i, 1), 0, 255);
        art::FontFace::Glyph g;
        const uint32_t c = static_cast<unsigned char>(text[i]);
        if (face.glyph(c, g)) pen += g.advance;
        if (i + 1 < text.size()) pen += face.kerning(c, static_cast<unsigned char>(text[i + 1])) + tracking;
    }
    lefts.push_back(pen);
    return cover;
}

// A four-pointed star of light centred at (cx, cy): 0..1.
double glint(double x, double y, double cx, double cy, double arm) {
    const double dx = std::fabs(x - cx), dy = std::fabs(y - cy);
    const double across = std::max(0.0, 1 - dx / arm) * std::exp(-dy * 1.1);
    const double down = std::max(0.0, 1 - dy / (arm * 0.7)) * std::exp(-dx * 1.1);
    const double core = std::exp(-(dx * dx + dy * dy) / 3.0);
    return std::min(1.0, std::max({across, down}) + core);
}

// The word set in the logo face, with what the layers need to know of it.
struct Word {
    art::Canvas cover;       // coverage 0..255
    art::Canvas mask;        // 1 inside the outline
    std::vector<double> sd;  // signed distance to the outline, negative inside
    std::vector<int> lefts;  // each letter's left edge
    int capTop = 0, capHeight = 0, baseline = 0;
};

// The largest size of the logo face whose word fits with a margin for the
// glow; nullptr and `error` when the face cannot be opened.
std::unique_ptr<art::FontFace> fittingFace(const std::string& path, int tracking, std::string& error) {
    std::unique_ptr<art::FontFace> face;
    for (int size = 96; size >= 24; size -= 2) {
        face = art::FontFace::open(path, size, error);
        if (!face) return face;
        const int n = static_cast<int>(std::string(kLogoText).size());
        if (face->textWidth(kLogoText) + tracking * (n - 1) <= kWidth - 20) break;
    }
    return face;
}

Word shapeWord(const art::FontFace& face, int tracking) {
    Word w;
    art::FontFace::Glyph cap;
    face.glyph('K', cap);
    // The unfold row crosses the capitals a quarter of the way down.
    w.capHeight = cap.top;
    w.capTop = kUnfoldRow - w.capHeight / 4;
    w.baseline = w.capTop + w.capHeight;
    w.cover = setWord(face, tracking, w.baseline, w.lefts);
    w.mask = art::Canvas(kWidth, kHeight, 0);
    for (size_t i = 0; i < w.mask.pixels.size(); ++i) w.mask.pixels[i] = w.cover.pixels[i] >= 128;
    w.sd = art::signedDistance(w.mask);
    // Along the edge the coverage knows where the outline crosses the pixel.
    for (size_t i = 0; i < w.sd.size(); ++i)
        if (std::fabs(w.sd[i]) < 1.0) w.sd[i] = 0.5 - w.cover.pixels[i] / 255.0;
    return w;
}

// The glow around the word and the chrome letters with their rims and outline.
void drawChrome(art::Canvas& c, const Word& w) {
    // Rounded bevel: rises over kBevel pixels inside the outline, then flat.
    std::vector<double> height(w.sd.size());
    for (size_t i = 0; i < w.sd.size(); ++i) {
        const double depth = std::clamp(-w.sd[i], 0.0, kBevel) / kBevel;
        height[i] = kBevel * (1 - (1 - depth) * (1 - depth));
    }
    art::Light light;
    light.x = -0.55, light.y = -0.75, light.z = 0.6;
    const art::Lit lit = art::lightHeightMap(height, kWidth, kHeight, 1.6, light, false);

    const double lx = -0.59, ly = -0.81;  // toward the light, in the picture plane
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            const double d = w.sd[i];
            // Outside: a soft glow that dies out well before the edges.
            const double g = 0.75 * std::exp(-std::max(0.0, d) / 3.0) + 0.25 * std::exp(-std::max(0.0, d) / 9.0);
            // Below a quarter step the dither would scatter lone dots over the black.
            const double glowLevel = std::pow(g, 1.5) * kGlowCount;
            const int glowValue = glowLevel < 0.25 ? 0 : std::clamp(art::dither(glowLevel, x, y), 0, kGlowCount);
            if (d >= 0.5) {
                c.at(x, y) = static_cast<uint8_t>(glowValue);
                continue;
            }
            // Chrome: the height in the word picks the band of the ramp, the
            // normal tilts the reflection toward the sky or the ground.
            const double e = 0.04 + 0.86 * (y - w.capTop) / w.capHeight + 0.4 * lit.ny[i] + 0.15 * lit.nx[i];
            const double level = std::clamp(e, 0.0, 1.0) * (kChromeCount - 1);
            // No dithering across the horizon: it stays one crisp line.
            const double horizon = 0.545 * (kChromeCount - 1);
            const int v =
                std::fabs(level - horizon) < 3.0 ? static_cast<int>(std::lround(level)) : art::dither(level, x, y);
            int value = kChrome + std::clamp(v, 0, kChromeCount - 1);
            // The thin rim where the outline faces the light, and the specular spots.
            const double gx = (w.sd[std::min(i + 1, w.sd.size() - 1)] - w.sd[i > 0 ? i - 1 : 0]) * 0.5;
            const double gy = (w.sd[std::min(i + kWidth, w.sd.size() - 1)] - w.sd[i >= kWidth ? i - kWidth : 0]) * 0.5;
            const double gl = std::hypot(gx, gy);
            const double facing = gl > 0 ? (gx * lx + gy * ly) / gl : 0;
            const double rim = d > -1.5 ? std::max(0.0, facing) : 0.0;
            const double shine = std::max(rim, lit.specular[i] * 1.4 - 0.3);
            if (shine > 0.35)
                value = kRim + std::clamp(static_cast<int>(std::lround(shine * (kRimCount - 1))), 0, kRimCount - 1);
            // The outline: a dark line where the edge crosses the pixel.
            else if (d > -0.5)
                value = kChrome;
            c.at(x, y) = static_cast<uint8_t>(value);
        }
}

// Glints on the upper left edges of two letters.
void drawGlints(art::Canvas& c, const Word& w) {
    for (int letter : {2, 6}) {
        if (letter + 1 >= static_cast<int>(w.lefts.size())) continue;
        const int left = w.lefts[static_cast<size_t>(letter)];
        int bx = -1, by = -1;
        for (int s = 0; s < 200 && bx < 0; ++s)
            for (int x = left; x <= left + s && x < kWidth; ++x) {
                const int y = w.capTop - 2 + s - (x - left);
                if (y >= 0 && y < kHeight && w.mask.at(x, y)) {
                    bx = x, by = y;
                    break;
                }
            }
        if (bx < 0) continue;
        for (int y = std::max(0, by - 14); y <= std::min(kHeight - 1, by + 14); ++y)
            for (int x = std::max(0, bx - 18); x <= std::min(kWidth - 1, bx + 18); ++x) {
                const double s = glint(x, y, bx + 1.5, by + 1.5, 16);
                if (s > 0.12) {
                    const int v = kRim + std::clamp(art::dither(s * (kRimCount - 1), x, y), 0, kRimCount - 1);
                    c.at(x, y) = std::max(c.at(x, y), static_cast<uint8_t>(v));
                }
            }
    }
}

// The tagline, spaced out, between two lines that fade toward the sides.
void drawTagline(art::Canvas& c, const art::FontFace& face, const Word& w) {
    const std::string tag = kLogoTagline;
    const int tagTracking = 4;
    const int tagWidth = face.textWidth(tag) + tagTracking * static_cast<int>(tag.size() - 1);
    const int tagBase = w.baseline + 36;
    int pen = (kWidth - tagWidth) / 2;
    for (size_t i = 0; i < tag.size(); ++i) {
        face.drawText(c, pen, tagBase, tag.substr(i, 1), kTag, kTag + kTagCount - 1);
        art::FontFace::Glyph g;
        if (face.glyph(static_cast<unsigned char>(tag[i]), g)) pen += g.advance + tagTracking;
    }
    const int lineY = tagBase - 4;
    for (int side = -1; side <= 1; side += 2) {
        const int inner = kWidth / 2 + side * (tagWidth / 2 + 10);
        for (int k = 0; k < 70; ++k) {
            const int x = inner + side * k;
            const double t = 1 - k / 70.0;
            const int level = std::clamp(art::dither(t * t * (kTagCount - 1), x, lineY), 0, kTagCount - 1);
            c.set(x, lineY, static_cast<uint8_t>(kTag + level));
        }
    }
}

}  // namespace

Picture logo(const Fonts& fonts, std::string& error) {
    Picture pic;
    pic.pixels = art::Canvas(kWidth, kHeight, 0);
    makePalette(pic.palette);
    const int tracking = 3;
    const std::unique_ptr<art::FontFace> face = fittingFace(fonts.logo, tracking, error);
    if (!face) return pic;
    const Word word = shapeWord(*face, tracking);
    drawChrome(pic.pixels, word);
    drawGlints(pic.pixels, word);
    const auto small = art::FontFace::open(fonts.regular, 13, error);
    if (!small) return pic;
    drawTagline(pic.pixels, *small, word);
    return pic;
}

}  // namespace generators
