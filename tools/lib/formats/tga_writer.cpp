/*
 * Builds an uncompressed 24-bit TGA in memory. The zeroed 18-byte header gets the image type, the
 * 16-bit little-endian width and height, the depth and the top-first origin bit. Each pixel is
 * then copied with red and blue swapped.
 */
#include "formats/tga_writer.h"

#include <cstddef>

namespace formats {

std::vector<uint8_t> encodeTga(int width, int height, const uint8_t* rgb) {
    std::vector<uint8_t> out(kTgaHeaderBytes, 0);
    out[2] = 2;  // uncompressed true colour
    out[12] = static_cast<uint8_t>(width & 0xFF);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height & 0xFF);
    out[15] = static_cast<uint8_t>(height >> 8);
    out[16] = 24;
    out[17] = 0x20;  // first row is the top one
    const size_t pixels = static_cast<size_t>(width) * height;
    out.reserve(kTgaHeaderBytes + pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        out.push_back(rgb[3 * i + 2]);
        out.push_back(rgb[3 * i + 1]);
        out.push_back(rgb[3 * i]);
    }
    return out;
}

}  // namespace formats
