// The cloud scene: two layers of one cloud texture sliding up at different
// speeds, summed, with an inverted dancer on top.
#pragma once

#include <cstdint>

#include "assets/pcx_image.h"
#include "effects/dancer.h"
#include "video/effect.h"

class EffectZoom : public Effect {
public:
    EffectZoom();
    ~EffectZoom() override;
    EffectZoom(const EffectZoom&) = delete;
    EffectZoom& operator=(const EffectZoom&) = delete;

    void render(int32_t ticks) override;
    void enter() override;
    const char* name() override;

    PcxImage* cloud;
    PcxImage* secondCloud;  // loaded and kept, never drawn
    DancerAnimation dancer;
    DancerAnimation secondDancer;  // loaded and kept, never drawn
    uint8_t basePalette[768];      // components up to 126, clamped on use
};
