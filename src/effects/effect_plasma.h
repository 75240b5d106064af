// The plasma: sine interference in four-pixel columns, a warm palette that
// starts with a pale flash.
#pragma once

#include <cstdint>

#include "video/effect.h"

class EffectPlasma : public Effect {
public:
    static constexpr int kTableSize = 8192;

    EffectPlasma();
    ~EffectPlasma() override;
    EffectPlasma(const EffectPlasma&) = delete;
    EffectPlasma& operator=(const EffectPlasma&) = delete;

    void render(int32_t ticks) override;
    void enter() override;
    const char* name() override;

    uint8_t* sineTable;  // 8192 entries, 1..255
    Palette basePalette;
};
