// The closing scroller: 131 lines of text, one every 20 frames, drawn into a
// hidden strip at the bottom of a work canvas that rises one row per frame.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/bitmap_font.h"
#include "video/effect.h"

class EffectEndScroll : public Effect {
public:
    static constexpr int kLineCount = 131;
    static constexpr int kLineInterval = 20;  // frames between two lines
    static constexpr int kTextRow = 210;      // lines are drawn from this row
    static constexpr int kTextRows = 29;      // ... down to row 238; 239 never scrolls
    static const char* const scrollText[kLineCount];

    EffectEndScroll();
    ~EffectEndScroll() override;
    void render(int32_t ticks) override;
    void enter() override;
    const char* name() override;

    std::unique_ptr<BitmapFont> font;
    uint8_t* canvas = nullptr;  // 320 x 240, row y at 320 * y
    int32_t lineTimer = 0;      // frames left until the next line
    int32_t lineIndex = 0;      // next line of scrollText to draw
    int32_t lineCount = kLineCount;
};
