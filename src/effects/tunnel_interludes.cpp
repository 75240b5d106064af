// The tunnel's interludes: smoke with the credits (orders 8 and 9) and the
// karhut2 picture in front of turning rays (order 10).  One sine per frame;
// per pixel only table reads, byte arithmetic and texel reads.
#include <cmath>

#include "effects/effect_tunnel.h"

namespace {
const double kFortieth = static_cast<double>(0.025f);
const double kTwelfth = static_cast<double>(1.0f / 12.0f);
constexpr int kCreditsTop = 102;     // first frame row of the credits strip
constexpr int kCreditsEnd = 138;     // one past its last
constexpr int kCreditsPageRows = 38;
}  // namespace

void EffectTunnel::drawSmokeInterlude(uint32_t ticks, int32_t order, int32_t row) {
    // The rings rise from just below the band and sway up and down.
    const int w = static_cast<int>(std::sin(static_cast<double>(ticks) * kFortieth) * 10.0);
    const Window window{-160, w - 206};
    // A new credits page every 32 rows: pages 0-3 in order 8, 4-7 in order 9.
    const int page = ((order * 128 - 1024 + row) >> 5) & 7;

    const uint8_t u = static_cast<uint8_t>(scrollU);
    const uint8_t v = static_cast<uint8_t>(scrollV);
    const uint8_t* smoke = smokeImage->pixels;
    const int32_t creditsWidth = creditsImage->width;

    for (int y = kBandTop; y < kBandEnd; ++y) {
        const int32_t at = TunnelTables::index(window.a, window.b + y - kBandTop);
        const uint8_t* angles = tables.angle8Table + at;
        const uint8_t* radii = tables.radiusTable + at;
        uint8_t* out[4] = {&frame.planes[0][y * 80], &frame.planes[1][y * 80], &frame.planes[2][y * 80],
                           &frame.planes[3][y * 80]};
        if (y >= kCreditsTop && y < kCreditsEnd) {
            const uint8_t* credits =
                creditsImage->pixels + static_cast<int32_t>(kCreditsPageRows * page + y - 101) * creditsWidth;
            for (int k = 0; k < 80; ++k) {
                for (int p = 0; p < 4; ++p) {
                    const int x = 4 * k + p;
                    const int s = smoke[(static_cast<uint8_t>(radii[x] - v) << 8) | static_cast<uint8_t>(angles[x] + u)];
                    const int dark = s - (credits[x] >> 1);
                    out[p][k] = static_cast<uint8_t>(dark < 0 ? 0 : dark);
                }
            }
        } else {
            for (int k = 0; k < 80; ++k) {
                for (int p = 0; p < 4; ++p) {
                    const int x = 4 * k + p;
                    out[p][k] = smoke[(static_cast<uint8_t>(radii[x] - v) << 8) | static_cast<uint8_t>(angles[x] + u)];
                }
            }
        }
    }
}

void EffectTunnel::drawRayInterlude(uint32_t ticks) {
    // The picture bobs by up to 15 rows; the rays turn about (256, 146 - w).
    const int w = static_cast<int>(std::sin(static_cast<double>(ticks) * kTwelfth) * 15.0);
    const Window window{-256, w - 116};
    const uint8_t v = static_cast<uint8_t>(scrollV);
    // One texel column for the whole frame: every direction has one colour.
    const uint8_t column = static_cast<uint8_t>(2 * ticks);
    const uint8_t* rays = tunnel2Image->pixels;

    for (int y = kBandTop; y < kBandEnd; ++y) {
        const int32_t at = TunnelTables::index(window.a, window.b + y - kBandTop);
        const uint8_t* angles = tables.angle8Table + at;
        const int32_t p = y + 10 + w;
        const uint8_t* mask = karhut2Mask + p * 320;
        const uint8_t* picture = karhut2Image->pixels + p * 320;
        uint8_t* out[4] = {&frame.planes[0][y * 80], &frame.planes[1][y * 80], &frame.planes[2][y * 80],
                           &frame.planes[3][y * 80]};
        for (int k = 0; k < 80; ++k) {
            for (int q = 0; q < 4; ++q) {
                const int x = 4 * k + q;
                out[q][k] = mask[x] == 0 ? rays[(static_cast<uint8_t>(angles[x] - v) << 8) | column] : picture[x];
            }
        }
    }
}
