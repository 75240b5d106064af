// The closing picture of the main song: a background and a silhouette layer
// panning at two speeds, fading in from white.
#pragma once

#include <cstdint>

#include "assets/pcx_image.h"
#include "video/effect.h"

class EffectEndPic : public Effect {
public:
    EffectEndPic();
    ~EffectEndPic() override;
    EffectEndPic(const EffectEndPic&) = delete;
    EffectEndPic& operator=(const EffectEndPic&) = delete;

    void render(int32_t ticks) override;
    void enter() override;
    const char* name() override;

    PcxImage* background;
    PcxImage* foreground;  // only its zero pixels matter
    Palette basePalette;
};
