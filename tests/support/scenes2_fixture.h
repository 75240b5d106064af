// Fixture assets for the tunnel and the end scroller, shared by their tests and
// benchmarks.  Every picture is given in the values the show sees after
// loading, and each value encodes where it came from, so a test can tell
// which texel, page row or palette row landed on a pixel.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "formats/pcx_writer.h"

namespace scenes2 {

using Entries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Textures keep to 1..127 (the highlight dancer sets bit 7; the black dancer
// makes 0), so a dancer's pixels stand out from the band.
inline uint8_t tunnel2Texel(int c, int r) { return static_cast<uint8_t>(30 + (r + 2 * c) % 90); }
inline uint8_t tunnel3Texel(int c, int r) { return static_cast<uint8_t>(1 + (7 * r + 3 * c) % 127); }
inline uint8_t tunnel4Texel(int c, int r) { return static_cast<uint8_t>(1 + (5 * r + 11 * c + 40) % 127); }
// Smoke as stored in the file: bright, with some 0s that loading turns into 1.
inline uint8_t smokeFileTexel(int c, int r) {
    return (3 * c + 5 * r) % 37 == 0 ? 0 : static_cast<uint8_t>(100 + (r + c) % 156);
}
inline uint8_t creditsPixel(int x, int r) { return static_cast<uint8_t>(5 * r + x); }
// karhut2 as stored: 0 at the left edge (shown as 5), the see-through key 3
// in columns 100-199, else 8..27 by row.
inline uint8_t karhut2FilePixel(int x, int p) {
    if (x < 10) return 0;
    if (x >= 100 && x < 200) return 3;
    return static_cast<uint8_t>(8 + p % 20);
}
// Byte j of the pixel data of palette strip `bank` (1..3).
inline uint8_t bankByte(int bank, int32_t j) { return static_cast<uint8_t>(j * 31 + (j >> 8) * 7 + bank * 101); }

constexpr int kCreditsHeight = 303;

// Dancer N (3..7), frame k: rows dancerRow(N) and the one below it, each one
// run from column 100 (before the scene's offset), 1 + (k & 15) and
// 1 + (k >> 4) pixels long, so the frame number can be read off the picture.
inline int dancerRow(int n) { return 40 + 8 * (n - 3); }

inline std::vector<uint8_t> picture(int w, int h, uint8_t (*value)(int, int),
                                    const std::vector<uint8_t>& palette8 = std::vector<uint8_t>(768, 0)) {
    std::vector<uint8_t> shown(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) shown[static_cast<size_t>(y) * w + x] = value(x, y);
    return formats::encodePcx(w, h, shown.data(), palette8.data());
}

inline std::vector<uint8_t> tgaStrip(int bank) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;  // uncompressed true colour
    out[12] = 0;
    out[13] = 1;  // 256 wide
    out[14] = 0;
    out[15] = 1;  // 256 high
    out[16] = 24;
    for (int32_t j = 0; j < 196608; ++j) out.push_back(bankByte(bank, j));
    return out;
}

inline std::pair<std::vector<uint8_t>, std::vector<uint8_t>> dancer(int n) {
    std::vector<uint8_t> frames, offsets;
    for (int k = 0; k < 256; ++k) {
        const uint32_t at = static_cast<uint32_t>(frames.size());
        for (int i = 0; i < 4; ++i) offsets.push_back(static_cast<uint8_t>(at >> (8 * i)));
        const int row = dancerRow(n);
        frames.insert(frames.end(), {static_cast<uint8_t>(row), static_cast<uint8_t>(row + 2), 1, 100,
                                     static_cast<uint8_t>(1 + (k & 15)), 1, 100, static_cast<uint8_t>(1 + (k >> 4))});
    }
    return {frames, offsets};
}

// Palette of karhut2 (8-bit): entry i = (8i, 255 - 8i, 4i) for i < 32.
inline std::vector<uint8_t> karhut2Palette() {
    std::vector<uint8_t> p(768, 0);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<uint8_t>(8 * i);
        p[3 * i + 1] = static_cast<uint8_t>(255 - 8 * i);
        p[3 * i + 2] = static_cast<uint8_t>(4 * i);
    }
    return p;
}

// Palette of tunnel3 (8-bit): entry i = (i, 255 - i, 2i).
inline std::vector<uint8_t> tunnel3Palette() {
    std::vector<uint8_t> p(768, 0);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<uint8_t>(i);
        p[3 * i + 1] = static_cast<uint8_t>(255 - i);
        p[3 * i + 2] = static_cast<uint8_t>(2 * i);
    }
    return p;
}

// Everything EffectTunnel loads.
inline Entries tunnelEntries() {
    Entries e;
    e.emplace_back("tunnel.pcx", picture(16, 16, [](int x, int y) { return static_cast<uint8_t>(x + y); }));
    e.emplace_back("tunnel2.pcx", picture(256, 256, [](int x, int y) { return tunnel2Texel(x, y); }));
    e.emplace_back("tunnel3.pcx", picture(256, 256, [](int x, int y) { return tunnel3Texel(x, y); }, tunnel3Palette()));
    e.emplace_back("tunnel4.pcx", picture(256, 256, [](int x, int y) { return tunnel4Texel(x, y); }));
    e.emplace_back("smoke.pcx", picture(256, 256, [](int x, int y) { return smokeFileTexel(x, y); }));
    e.emplace_back("credits.pcx", picture(320, kCreditsHeight, [](int x, int y) { return creditsPixel(x, y); }));
    e.emplace_back("karhut2.pcx", picture(320, 270, [](int x, int y) { return karhut2FilePixel(x, y); }, karhut2Palette()));
    e.emplace_back("pal.dat", std::vector<uint8_t>(768, 7));
    for (int bank = 1; bank <= 3; ++bank) e.emplace_back("pal" + std::to_string(bank) + ".tga", tgaStrip(bank));
    for (int n = 3; n <= 7; ++n) {
        auto [frames, offsets] = dancer(n);
        e.emplace_back("dance" + std::to_string(n) + ".dat", frames);
        e.emplace_back("dance" + std::to_string(n) + "b.dat", offsets);
    }
    return e;
}

// --- a small font -------------------------------------------------------------

// Glyph cells on a 256 x 64 page: code c at column (c % 32) * 8, row
// (c / 32 - 1) * 16; 6 x 10 pixels of value 64 + (row-in-cell * 6 +
// column-in-cell), 0 between them.  Rows 48-63 are 255: a marker.
inline int glyphCellX(int code) { return (code % 32) * 8; }
inline int glyphCellY(int code) { return (code / 32 - 1) * 16; }
inline uint8_t fontPagePixel(int x, int y) {
    if (y >= 48) return 255;
    const int cx = x % 8, cy = y % 16;
    if (cx >= 6 || cy >= 10) return 0;
    return static_cast<uint8_t>(64 + cy * 6 + cx);
}

// Kerning lines with the numbers at columns 14, 25 and 36, padded after or
// before the number.
inline std::string kerningLine(int first, int second, int amount) {
    char line[80];
    std::snprintf(line, sizeof line, "kerning first=%-4dsecond=%-4damount=%-4d", first, second, amount);
    return line;
}
inline std::string kerningLineRightAligned(int first, int second, int amount) {
    char line[80];
    std::snprintf(line, sizeof line, "kerning first=%3d second=%3d amount=%3d", first, second, amount);
    return line;
}

// A descriptor with a glyph for every code 33..122 (6 x 10, xoffset 1,
// yoffset 2, xadvance 7), then the extra char lines, then the kerning lines
// (none: no kernings line at all).
inline std::string fontDescriptor(const std::string& pageName, const std::vector<std::string>& kernings,
                                  const std::vector<std::string>& extraChars = {}) {
    std::string s = "info face=\"Fixture\" size=10 bold=0 italic=0\n";
    s += "common lineHeight=12 base=10 scaleW=256 scaleH=64 pages=1 packed=0 alphaChnl=0 redChnl=0 greenChnl=0 "
         "blueChnl=0\n";
    s += "page id=0 file=\"" + pageName + "\"\n";
    s += "chars count=" + std::to_string(90 + extraChars.size()) + "\n";
    char line[160];
    for (int c = 33; c <= 122; ++c) {
        std::snprintf(line, sizeof line,
                      "char id=%-4d x=%-5d y=%-5d width=6     height=10    xoffset=1     yoffset=2     "
                      "xadvance=7     page=0  chnl=15\n",
                      c, glyphCellX(c), glyphCellY(c));
        s += line;
    }
    for (const std::string& extra : extraChars) s += extra + "\n";
    if (!kernings.empty()) {
        s += "kernings count=" + std::to_string(kernings.size()) + "\n";
        for (const std::string& k : kernings) s += k + "\n";
    }
    return s;
}

inline std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::vector<uint8_t> fontPage() {
    return picture(256, 64, [](int x, int y) { return fontPagePixel(x, y); });
}

}  // namespace scenes2
