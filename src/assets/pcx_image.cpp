#include "assets/pcx_image.h"

#include <cstdio>
#include <cstring>

#include "assets/memory.h"
#include "assets/resource_pack.h"
#include "pc/pc.h"
#include "video/vga.h"

namespace {
[[noreturn]] void truncated(const char* name) {
    setVideoMode(3);
    std::printf("Picture %s is truncated\n", name);
    pc::exit(255);
}

int readByte(FILE* f, const char* name) {
    int b = std::fgetc(f);
    if (b == EOF) truncated(name);
    return b;
}
}  // namespace

PcxImage::PcxImage(const char* name) {
    FILE* f = ResourcePack::instance()->open(name);
    uint8_t header[128];
    if (std::fread(header, 1, sizeof header, f) != sizeof header) truncated(name);
    width = (header[8] | (header[9] << 8)) + 1;
    height = (header[10] | (header[11] << 8)) + 1;
    int32_t bytesPerLine = header[66] | (header[67] << 8);
    pixels = static_cast<uint8_t*>(allocBlock(width * height));
    palette = static_cast<Palette*>(allocBlock(768));

    // Runs write 255 - v.  Lines are bytesPerLine long in the file; bytes past
    // `width` are line padding and are dropped, and the decoding stops once
    // the last line is complete, even inside a run.
    int32_t column = 0;
    uint32_t line = 0;
    uint8_t* out = pixels;
    while (line < static_cast<uint32_t>(height)) {
        int b = readByte(f, name);
        int run = 1;
        int v = b;
        if ((b & 0xC0) == 0xC0) {
            run = b & 0x3F;
            v = readByte(f, name);
        }
        uint8_t stored = static_cast<uint8_t>(255 - v);
        for (int i = 0; i < run && line < static_cast<uint32_t>(height); ++i) {
            if (column < width) *out++ = stored;
            if (++column >= bytesPerLine || bytesPerLine <= 0) {
                // A line shorter than the picture is padded with index 0 of the file.
                while (column < width) { *out++ = 255; ++column; }
                column = 0;
                ++line;
            }
        }
    }
    readByte(f, name);  // palette marker, not checked
    uint8_t rgb[768];
    if (std::fread(rgb, 1, sizeof rgb, f) != sizeof rgb) truncated(name);
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c)
            palette->bytes[(255 - k) * 3 + c] = static_cast<uint8_t>(rgb[k * 3 + c] >> 2);
}

PcxImage::~PcxImage() {
    freeBlock(pixels);
    freeBlock(palette);
}
