// The tunnel scene: textures mapped through the tunnel tables in four ways,
// two dancers over them, a palette row from a true-colour strip every frame;
// the smoke-and-credits and the rays-behind-a-picture interludes; the
// white-out at the end of order 21.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "assets/pcx_image.h"
#include "effects/dancer.h"
#include "effects/tunnel_tables.h"
#include "video/effect.h"

class EffectTunnel : public Effect {
public:
    static constexpr int32_t kBankBytes = 196608;     // 256 palettes of 256 BGR triples
    static constexpr int32_t kTgaHeaderBytes = 18;
    static constexpr int32_t kKarhutMaskBytes = 86400;  // 320 x 270
    static constexpr int kBandTop = 30;
    static constexpr int kBandEnd = 210;              // one past the last band row

    // A window is the table point under screen pixel (0, 30).
    struct Window {
        int a, b;
    };
    static constexpr Window kCentreWindow{-160, -90};
    static constexpr Window kLowWindow{-160, -186};

    EffectTunnel();
    ~EffectTunnel() override;
    void render(int32_t ticks) override;
    void enter() override;
    const char* name() override;

    // Fills the band with `texture` (256 x 256) read through the tables in
    // mapping mode `mode` (0..3) at `window`, with the current scroll.
    void drawTunnelScene(const PcxImage& texture, Window window, int mode);
    // Orders 8 and 9: rising smoke with a credits page pressed into rows 102-137.
    void drawSmokeInterlude(uint32_t ticks, int32_t order, int32_t row);
    // Order 10: karhut2 bobbing in front of turning rays.
    void drawRayInterlude(uint32_t ticks);

    // Frame palette = row at byte `start` of `bank`, 8-bit BGR to 6-bit RGB.
    void loadPaletteFromBank(const uint8_t* bank, int32_t start);
    static void paletteFromBank(const uint8_t* bank, int32_t start, uint8_t palette[768]);
    // The pixels of a palette strip (a TGA entry of `entrySize` bytes at
    // `entryOffset` in `file`) into `bank`: false when the entry is too short.
    static bool readPaletteStrip(FILE* file, int32_t entrySize, int32_t entryOffset, uint8_t* bank);

    std::unique_ptr<PcxImage> tunnelImage;
    std::unique_ptr<PcxImage> tunnel2Image;
    std::unique_ptr<PcxImage> tunnel3Image;
    std::unique_ptr<PcxImage> tunnel4Image;
    std::unique_ptr<PcxImage> smokeImage;
    std::unique_ptr<PcxImage> creditsImage;
    std::unique_ptr<PcxImage> karhut2Image;
    uint8_t* karhut2Mask = nullptr;  // 0 where karhut2 is see-through, 255 elsewhere
    TunnelTables tables;
    int16_t scrollU = 0;  // added to angles; low byte used
    int16_t scrollV = 0;  // subtracted from depths and radii; low byte used
    uint8_t palDat[768] = {};
    DancerAnimation dancers[5];  // dance3 .. dance7
    Palette enterPalette{};
    uint8_t* paletteBanks[3] = {};  // pal1.tga .. pal3.tga pixel data
};
