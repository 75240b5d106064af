// The scene base class: an off-screen planar frame, a palette, presentation.
#pragma once

#include <cstdint>

// 256 entries of red, green, blue, each 0..63 (the VGA DAC's 6 bits).
struct Palette {
    uint8_t bytes[768];
};

// 320 x 240 colour indices in Mode X memory order: four planes of 19200
// bytes; pixel (x, y) is plane x & 3, byte y * 80 + x / 4.
struct PlanarFrame {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kPlaneSize = 19200;
    uint8_t planes[4][kPlaneSize];

    uint8_t& at(int x, int y) { return planes[x & 3][y * 80 + (x >> 2)]; }
    uint8_t at(int x, int y) const { return planes[x & 3][y * 80 + (x >> 2)]; }
};

class Effect {
public:
    virtual ~Effect();
    // Draw one frame into `frame`; `ticks` counts 1/60 s since enter().
    virtual void render(int32_t ticks) = 0;
    // Called when the timeline switches to this scene, before its render.
    virtual void enter() = 0;
    virtual const char* name();

    // Show the page drawn by the previous call, upload the palette if dirty,
    // copy `frame` into the hidden page.  Returns at the start of a retrace.
    void present(int32_t pageToggle);

    PlanarFrame frame;
    Palette palette;
    bool paletteDirty;

protected:
    Effect();
};
