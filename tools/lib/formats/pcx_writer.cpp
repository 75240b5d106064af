/*
 * Encodes an 8-bit palette picture as a PCX file: a 128-byte header, then each row run-length
 * coded from inverted indices, then the 12 marker and 768 palette bytes in reversed order.
 */
#include "formats/pcx_writer.h"

#include <cstddef>

namespace formats {

std::vector<uint8_t> encodePcx(int width, int height, const uint8_t* shown, const uint8_t palette[768]) {
    std::vector<uint8_t> out(128, 0);
    auto put16 = [&](size_t at, int v) {
        out[at] = static_cast<uint8_t>(v & 0xFF);
        out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    };
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version 3.0 with a 256-colour palette
    out[2] = 1;   // RLE
    out[3] = 8;   // bits per pixel
    // The header holds inclusive maxima: a 320-wide picture stores 319.
    put16(8, width - 1);
    put16(10, height - 1);
    put16(12, 72);
    put16(14, 72);
    out[65] = 1;  // planes
    // Bytes per line equals width, with no padding.
    put16(66, width);
    put16(68, 1);  // colour palette
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = shown + static_cast<size_t>(y) * width;
        int x = 0;
        while (x < width) {
            uint8_t v = static_cast<uint8_t>(255 - row[x]);
            int run = 1;
            while (x + run < width && run < 63 && static_cast<uint8_t>(255 - row[x + run]) == v) ++run;
            // A count byte is 0xC0 | run, and runs are capped at 63 to fit its six bits. A single
            // value with both top bits set still needs a count, or it would be read as one: a lone
            // 0xC5 is written as C1 C5.
            if (run > 1 || (v & 0xC0) == 0xC0) {
                out.push_back(static_cast<uint8_t>(0xC0 | run));
            }
            out.push_back(v);
            x += run;
        }
    }
    out.push_back(12);  // palette marker
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c) out.push_back(palette[(255 - k) * 3 + c]);
    return out;
}

}  // namespace formats
