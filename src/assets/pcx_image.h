// 8-bit RLE PCX pictures from the archive, indices stored mirrored (255 - v)
// with the palette reversed to match.
#pragma once

#include <cstdint>

#include "video/effect.h"

class PcxImage {
public:
    explicit PcxImage(const char* name);
    ~PcxImage();
    PcxImage(const PcxImage&) = delete;
    PcxImage& operator=(const PcxImage&) = delete;

    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;   // width * height bytes, row after row
    Palette* palette = nullptr;  // 768 bytes, 0..63 components
};
