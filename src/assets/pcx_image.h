// 8-bit RLE PCX pictures from the archive, indices stored mirrored (255 - v)
// with the palette reversed to match.
#pragma once

#include <cstdint>
#include <cstdio>

#include "video/effect.h"

class PcxImage {
public:
    // Loads the named archive entry.  A missing entry ends the program in
    // ResourcePack::open; a damaged picture restores text mode, prints
    // "Picture %s <reason>\n" and exits 255.
    explicit PcxImage(const char* name);
    // An empty image, to be filled by decode().
    PcxImage() = default;
    ~PcxImage();
    PcxImage(const PcxImage&) = delete;
    PcxImage& operator=(const PcxImage&) = delete;

    // The loader's core: decodes the picture that starts at the position of
    // `file`, of which `available` bytes belong to the picture, into newly
    // allocated `pixels` and `palette`.  Never reads more than `available`
    // bytes and never writes outside `pixels`.  Returns nullptr, or the
    // reason the picture is refused ("is truncated").
    const char* decode(FILE* file, int64_t available);

    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;   // width * height bytes, row after row
    Palette* palette = nullptr;  // 768 bytes, 0..63 components
};
