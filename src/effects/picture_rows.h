// Reading a picture's pixels as fixed-stride rows, whatever its real size.
#pragma once

#include <cstdint>
#include <cstdio>

#include "assets/pcx_image.h"

namespace scene {

// The scenes read their pictures as rows of a fixed stride (320 bytes, or 255
// for the clouds) and assume the picture is big enough.  A picture from a
// damaged or foreign archive may be smaller: its missing rows read as zeros
// instead of whatever lies past its pixel block.
inline const uint8_t* blankRow() {
    static const uint8_t zeros[320] = {};
    return zeros;
}

inline int64_t pictureBytes(const PcxImage& image) {
    return static_cast<int64_t>(image.width) * image.height;
}

// `length` bytes (at most 320) starting at byte `start` of the picture.
inline const uint8_t* pictureSpan(const PcxImage& image, int64_t start, int32_t length = 320) {
    if (start < 0 || start + length > pictureBytes(image)) return blankRow();
    return image.pixels + start;
}

// Row `row` of the picture read with a stride of 320 bytes.
inline const uint8_t* pictureRow320(const PcxImage& image, int64_t row) {
    return pictureSpan(image, row * 320);
}

// A non-fatal note at load time: the picture will show blank rows.
inline void warnIfSmall(const PcxImage& image, const char* name, int64_t neededBytes) {
    if (pictureBytes(image) < neededBytes) std::printf("Picture %s is too small\n", name);
}

}  // namespace scene
