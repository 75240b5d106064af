#include "assets/pcx_image.h"

#include <cstdio>

#include "assets/entry_reader.h"
#include "assets/memory.h"
#include "assets/resource_pack.h"
#include "pc/pc.h"
#include "video/modex.h"

namespace {
constexpr int kHeaderBytes = 128;
constexpr int kPaletteBytes = 1 + 768;  // marker byte, then 256 RGB triples
constexpr int kMaxRun = 0x3F;
}  // namespace

PcxImage::PcxImage(const char* name) {
    ResourcePack* pack = ResourcePack::instance();
    FILE* f = pack->open(name);
    if (const char* why = decode(f, pack->entrySize(name))) {
        setVideoMode(3);
        std::printf("Picture %s %s\n", name, why);
        pc::exit(255);
    }
}

const char* PcxImage::decode(FILE* file, int64_t available) {
    EntryReader in{file, available};
    uint8_t header[kHeaderBytes];
    if (available < kHeaderBytes + kPaletteBytes ||
        std::fread(header, 1, sizeof header, file) != sizeof header)
        return "is truncated";
    in.left -= kHeaderBytes;
    const int32_t w = (header[8] | (header[9] << 8)) + 1;
    const int32_t h = (header[10] | (header[11] << 8)) + 1;
    const int32_t bytesPerLine = header[66] | (header[67] << 8);

    // Lines shorter than the picture would leave pixels unwritten.  A size
    // the encoded bytes can't fill (at most 63 bytes from every two) means the
    // data is cut short; refusing it here also keeps an absurd header from
    // reaching allocBlock.
    if (bytesPerLine < w) return "has fewer bytes per line than pixels";
    if (static_cast<int64_t>(w) * h > INT32_MAX) return "has an impossible size";
    const int64_t encoded = available - kHeaderBytes - kPaletteBytes;
    const int64_t mostDecoded = encoded / 2 * kMaxRun + encoded % 2;
    if (static_cast<int64_t>(bytesPerLine) * h > mostDecoded) return "is truncated";

    width = w;
    height = h;
    pixels = static_cast<uint8_t*>(allocBlock(width * height));
    palette = static_cast<Palette*>(allocBlock(sizeof(Palette)));

    // Each run stores 255 - v.  The file's lines are bytesPerLine long: bytes
    // past `width` are line padding and are dropped.  Decoding ends once the
    // last line is complete, even inside a run.
    int32_t column = 0;
    int32_t line = 0;
    uint8_t* out = pixels;
    while (line < height) {
        int b = in.get();
        if (b == EOF) return "is truncated";
        int run = 1;
        int v = b;
        if ((b & 0xC0) == 0xC0) {
            run = b & kMaxRun;
            v = in.get();
            if (v == EOF) return "is truncated";
        }
        const uint8_t stored = static_cast<uint8_t>(255 - v);
        for (int i = 0; i < run; ++i) {
            if (column < width) *out++ = stored;
            if (++column == bytesPerLine) {
                column = 0;
                if (++line == height) break;
            }
        }
    }

    // The marker byte is skipped unchecked; the first triple of the file is
    // entry 255, as the indices are mirrored.
    uint8_t rgb[768];
    if (in.get() == EOF || in.left < 768 || std::fread(rgb, 1, sizeof rgb, file) != sizeof rgb)
        return "is truncated";
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c)
            palette->bytes[(255 - k) * 3 + c] = static_cast<uint8_t>(rgb[k * 3 + c] >> 2);
    return nullptr;
}

PcxImage::~PcxImage() {
    if (pixels) freeBlock(pixels);
    if (palette) freeBlock(palette);
}
