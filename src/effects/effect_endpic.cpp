/*
 * Shows the closing picture: a foreground mask scrolls up over a slower background in a 180-row
 * band, while the palette fades in from white. The constructor recolours the background's zero
 * pixels. enter() takes the background palette as both the working and the base palette. Each
 * render rebuilds the band in the four planes and recomputes the palette from the base.
 */
#include "effects/effect_endpic.h"

#include <cstring>

#include "effects/picture_rows.h"

namespace {
constexpr uint8_t kSilhouette = 254;
constexpr int64_t kBackgroundBytes = 320 * 290;
constexpr int64_t kForegroundBytes = 320 * 390;
}  // namespace

EffectEndPic::EffectEndPic() : background(new PcxImage("kutri.pcx")), foreground(new PcxImage("karhut.pcx")) {
    scene::warnIfSmall(*background, "kutri.pcx", kBackgroundBytes);
    scene::warnIfSmall(*foreground, "karhut.pcx", kForegroundBytes);
    // The silhouette colour stands in for the background's own zeros, so
    // colour 0 (forced black) never shows through.
    int64_t n = scene::pictureBytes(*background);
    // Only the first 320 by 290 bytes are recoloured.
    if (n > kBackgroundBytes) n = kBackgroundBytes;
    for (int64_t i = 0; i < n; ++i)
        if (background->pixels[i] == 0) background->pixels[i] = kSilhouette;
    std::memset(basePalette.bytes, 0, sizeof basePalette.bytes);
}

EffectEndPic::~EffectEndPic() {
    delete background;
    delete foreground;
}

const char* EffectEndPic::name() { return "endpic"; }

void EffectEndPic::enter() {
    std::memcpy(palette.bytes, background->palette->bytes, sizeof palette.bytes);
    std::memcpy(basePalette.bytes, background->palette->bytes, sizeof basePalette.bytes);
    paletteDirty = true;
}

void EffectEndPic::render(int32_t ticks) {
    // Scrolling starts at tick 120 and stops at tick 359, where the background top is 110 - 59 =
    // 51 and the foreground top is 210 - 119 = 91.
    int64_t d = static_cast<int64_t>(ticks) - 120;
    if (d < 0) d = 0;
    if (d > 239) d = 239;
    const int64_t backTop = 110 - d / 4;
    const int64_t frontTop = 210 - d / 2;
    for (int r = 0; r < 180; ++r) {
        const uint8_t* front = scene::pictureRow320(*foreground, frontTop + r);
        const uint8_t* back = scene::pictureRow320(*background, backTop + r);
        // Screen rows 30 to 209 are filled; at d 0 the last rows read are foreground row 389 and
        // background row 289.
        const int at = (30 + r) * 80;
        for (int p = 0; p < 4; ++p) {
            uint8_t* dst = frame.planes[p] + at;
            for (int k = 0; k < 80; ++k) {
                const int x = 4 * k + p;
                // Where the foreground is 0, the silhouette colour shows; elsewhere the background
                // shows through.
                dst[k] = front[x] == 0 ? kSilhouette : back[x];
            }
        }
    }

    // From white: blue settles at tick 123, green at 133, red at 143.  Entry
    // 255 keeps the background's own colour.
    const int64_t t = ticks;
    // The offsets go red, green, blue: at tick 130, red is raised by 13, green by 3 and blue by 0.
    const int64_t offsets[3] = {t < 143 ? 143 - t : 0, t < 133 ? 133 - t : 0, t < 123 ? 123 - t : 0};
    for (int n = 0; n < 255 * 3; ++n) {
        const int64_t v = basePalette.bytes[n] + offsets[n % 3];
        // Each component is capped at 63, the top of the DAC's range.
        palette.bytes[n] = static_cast<uint8_t>(v < 63 ? v : 63);
    }
    paletteDirty = true;
}
