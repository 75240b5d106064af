// The rotating, zooming checkerboard with an inverted dancer on top.
#pragma once

#include <cstdint>

#include "effects/dancer.h"
#include "video/effect.h"

// Draws a checkerboard turned and scaled by entries of its own sine and cosine tables, picked from
// the tick count, with an inverted dancer on top; the class allocates and frees both tables.
class EffectRotozoom : public Effect {
public:
    static constexpr int kTableSize = 8192;

    EffectRotozoom();
    ~EffectRotozoom() override;
    EffectRotozoom(const EffectRotozoom&) = delete;
    EffectRotozoom& operator=(const EffectRotozoom&) = delete;

    void render(int32_t ticks) override;
    void enter() override;
    const char* name() override;

    int8_t* sineTable;    // 8192 entries, -127..127
    int8_t* cosineTable;  // 8192 entries, -127..127
    DancerAnimation dancer;
    Palette basePalette;
};
