/*
 * Draws the opening scene and one closing scene, choosing by the sync track's current order.
 * Orders up to 1 fade the logo in from black while its rows unfold; orders 2 and 3 show the two
 * puuro pictures at an offset taken from the row; order 18 fades nalle in, holds it, then folds it
 * away while fading out; any other order clears the frame. Every picture fills the 180-row band
 * from frame row 30, one picture row per band row, through copyRow.
 */
#include "effects/effect_logo.h"

#include <cstring>

#include "effects/picture_rows.h"
#include "sync/sync_track.h"

namespace {
constexpr int kBandTop = 30;
constexpr int kBandRows = 180;
// 1/60 as the single-precision constant it was stored as: a little above 1/60.
constexpr float kSixtieth = 0.016666668f;
constexpr int64_t kPictureBytes320x180 = 320 * 180;
}  // namespace

EffectLogo::EffectLogo()
    : logoImage(new PcxImage("skorvina.pcx")),
      puuro1Image(new PcxImage("puuro1.pcx")),
      puuro2Image(new PcxImage("puuro2.pcx")),
      nalleImage(new PcxImage("nalle.pcx")),
      paletteState(0) {
    scene::warnIfSmall(*logoImage, "skorvina.pcx", kPictureBytes320x180);
    scene::warnIfSmall(*puuro1Image, "puuro1.pcx", 320 * 240);
    scene::warnIfSmall(*puuro2Image, "puuro2.pcx", 320 * 190);
    scene::warnIfSmall(*nalleImage, "nalle.pcx", kPictureBytes320x180);
}

EffectLogo::~EffectLogo() {
    delete logoImage;
    delete puuro1Image;
    delete puuro2Image;
    delete nalleImage;
}

const char* EffectLogo::name() { return "logo"; }

void EffectLogo::enter() {
    std::memcpy(palette.bytes, logoImage->palette->bytes, sizeof palette.bytes);
    paletteDirty = true;
}

int32_t EffectLogo::bandRowSource(int32_t i, uint32_t ticks) {
    const double k = static_cast<double>(kSixtieth);
    // Unfolding: band row i shows picture row i * t / 60 + 60 - t, so at t = 0 every band row
    // shows row 60, and at t = 30 the band spans rows 30 to 119.
    if (ticks < 60) {
        const int64_t t = ticks;
        const double scaled = static_cast<double>(i * t) * k;
        int64_t row = static_cast<int64_t>(scaled) + 60 - t;
        if (row < 0) row = 0;
        if (row > kBandRows - 1) row = kBandRows - 1;
        return static_cast<int32_t>(row);
    }
    if (ticks <= 750) return i;
    if (ticks < 810) {
        // The factor is worked out in double and kept in single precision
        // before it multiplies the row.
        const float shrink = static_cast<float>(1.0 - static_cast<double>(ticks - 750) * k);
        // Folding example: at ticks 780 the shrink factor comes out just under 0.5 because
        // kSixtieth is above 1/60, so band row 100 shows picture row 49, not 50.
        return static_cast<int32_t>(static_cast<double>(i) * static_cast<double>(shrink));
    }
    // From tick 810 on, every band row shows picture row 0.
    return 0;
}

void EffectLogo::copyRow(const PcxImage& picture, int64_t pictureRow, int frameRow) {
    const uint8_t* src = scene::pictureRow320(picture, pictureRow);
    const int at = frameRow * 80;
    for (int p = 0; p < 4; ++p) {
        uint8_t* dst = frame.planes[p] + at;
        for (int k = 0; k < 80; ++k) dst[k] = src[4 * k + p];
    }
}

void EffectLogo::drawMapped(const PcxImage& picture, uint32_t ticks) {
    for (int i = 0; i < kBandRows; ++i) copyRow(picture, bandRowSource(i, ticks), kBandTop + i);
}

void EffectLogo::fadeFrom(const Palette& source, int64_t amount) {
    for (int n = 0; n < 768; ++n) {
        // The same amount comes off every channel and the result is clamped to 0..63, so an amount
        // of 65 turns every entry black.
        int64_t v = source.bytes[n] - amount;
        if (v < 0) v = 0;
        if (v > 63) v = 63;
        palette.bytes[n] = static_cast<uint8_t>(v);
    }
}

void EffectLogo::render(int32_t ticks) {
    SyncTrack* sync = SyncTrack::instance();
    const int32_t order = sync->currentOrder();
    const int32_t row = sync->currentRow();
    const uint32_t t = static_cast<uint32_t>(ticks);

    if (order <= 1) {
        paletteState = 1;
        paletteDirty = true;
        // At t = 0 the fade is 65, all black; it falls to 0 at t = 65, giving the full logo
        // palette.
        int64_t fade = 65 - static_cast<int64_t>(t);
        if (fade < 0) fade = 0;
        fadeFrom(*logoImage->palette, fade);
        drawMapped(*logoImage, t);
        return;
    }
    if (order == 2 || order == 3) {
        // puuro1's palette is copied only on the first frame after paletteState held another
        // value, not on every frame.
        if (paletteState != 2) {
            std::memcpy(palette.bytes, puuro1Image->palette->bytes, sizeof palette.bytes);
            paletteDirty = true;
            paletteState = 2;
        }
        int32_t start = 10;
        if (order == 2) {
            // Row 0 starts at picture row 60, row 50 and later at row 10. puuro1 then ends by row
            // 239, and puuro2 (used only at a start of 10) by row 189, inside the sizes the
            // constructor checks.
            start = 60 - row;
            if (start < 10) start = 10;
        }
        const PcxImage& picture = (order == 2 || row > 48) ? *puuro1Image : *puuro2Image;
        for (int i = 0; i < kBandRows; ++i) copyRow(picture, static_cast<int64_t>(start) + i, kBandTop + i);
        return;
    }
    if (order == 18) {
        paletteDirty = true;
        // Up to tick 750 the fade falls from 65 to 0; after that it grows again and reaches 63,
        // black, at tick 813.
        int64_t fade = t <= 750 ? 65 - static_cast<int64_t>(t) : static_cast<int64_t>(t) - 750;
        if (fade < 0) fade = 0;
        fadeFrom(*nalleImage->palette, fade);
        drawMapped(*nalleImage, t);
        return;
    }
    std::memset(frame.planes, 0, sizeof frame.planes);
}
