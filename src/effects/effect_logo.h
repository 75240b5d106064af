// The opening scene (group logo, then two pictures swapped on the beat) and
// the closing picture of order 18.
#pragma once

#include <cstdint>

#include "assets/pcx_image.h"
#include "video/effect.h"

class EffectLogo : public Effect {
public:
    EffectLogo();
    ~EffectLogo() override;
    EffectLogo(const EffectLogo&) = delete;
    EffectLogo& operator=(const EffectLogo&) = delete;

    void render(int32_t ticks) override;
    void enter() override;
    const char* name() override;

    // Picture row shown on band row i (0..179) while unfolding, showing or
    // folding, at tick count `ticks`.
    static int32_t bandRowSource(int32_t i, uint32_t ticks);

    PcxImage* logoImage;
    PcxImage* puuro1Image;
    PcxImage* puuro2Image;
    PcxImage* nalleImage;
    uint8_t paletteState;

private:
    void copyRow(const PcxImage& picture, int64_t pictureRow, int frameRow);
    void drawMapped(const PcxImage& picture, uint32_t ticks);
    void fadeFrom(const Palette& source, int64_t amount);
};
