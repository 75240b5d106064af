/*
 * Draws a plasma in band rows 30 to 209 from a sine table built once in the constructor. enter
 * sets a warm base palette. Each render rebuilds the frame palette from that base plus a flash
 * that fades over the first 32 ticks. It then writes the average of two table lookups for each
 * four-pixel column, putting the same byte into all four planes.
 */
#include "effects/effect_plasma.h"

#include <cmath>
#include <cstring>

#include "assets/memory.h"
#include "sync/sync_track.h"

namespace {
constexpr uint32_t kIndexMask = EffectPlasma::kTableSize - 1;  // low 13 bits
constexpr float kTableStep = 0.0001220703125f;                 // 1/8192
constexpr double kTwoPi = 6.283185307178;
}  // namespace

EffectPlasma::EffectPlasma() : sineTable(static_cast<uint8_t*>(allocBlock(kTableSize))) {
    for (int i = 0; i < kTableSize; ++i) {
        const double angle = static_cast<double>(i) * static_cast<double>(kTableStep) * kTwoPi;
        // The int cast truncates toward zero, so entries run from 128 - 127 = 1 up to 255.
        sineTable[i] = static_cast<uint8_t>(128 + static_cast<int>(127.0 * std::sin(angle)));
    }
    std::memset(basePalette.bytes, 0, sizeof basePalette.bytes);
}

EffectPlasma::~EffectPlasma() { freeBlock(sineTable); }

const char* EffectPlasma::name() { return "plasma"; }

void EffectPlasma::enter() {
    for (int i = 0; i < 256; ++i) {
        // Over the 256 entries red runs 12 to 63 and green 5 to 33, while blue stays 0.
        basePalette.bytes[3 * i] = static_cast<uint8_t>(i / 5 + 12);
        basePalette.bytes[3 * i + 1] = static_cast<uint8_t>(i / 9 + 5);
        basePalette.bytes[3 * i + 2] = 0;
    }
    std::memcpy(palette.bytes, basePalette.bytes, sizeof palette.bytes);
    paletteDirty = true;
}

void EffectPlasma::render(int32_t ticks) {
    // The flash: every colour pushed towards pale yellow, settling by tick 32.
    const int64_t flash = ticks < 32 ? 32 - static_cast<int64_t>(ticks) : 0;
    // At tick 0 the additions are 128, 64 and 32, so every entry is clamped to exactly 63, 63, 32;
    // the base colours return as the flash falls to 0.
    const int64_t add[3] = {4 * flash, 2 * flash, flash};
    for (int n = 0; n < 768; ++n) {
        const int64_t v = basePalette.bytes[n] + add[n % 3];
        palette.bytes[n] = static_cast<uint8_t>(v < 63 ? v : 63);
    }
    paletteDirty = true;

    // Order 13 shifts the horizontal term one bit further, which doubles how fast p changes from
    // one column to the next.
    const int shift = SyncTrack::instance()->currentOrder() == 13 ? 3 : 2;
    const uint8_t* S = sineTable;
    // Index arithmetic in unsigned 32 bits: only the low 13 bits matter, and
    // the wrap-around keeps them right for large tick counts and negative terms.
    const uint32_t t = static_cast<uint32_t>(ticks);

    uint32_t across[80];  // p's horizontal term, the same for every row
    // across depends only on k and the tick, so it is computed once per frame rather than once per
    // row.
    for (uint32_t k = 0; k < 80; ++k) across[k] = static_cast<uint32_t>(S[(32 * t + 16 * k) & kIndexMask]) << shift;

    for (uint32_t y = 30; y < 210; ++y) {
        const uint32_t w = S[(64 * (t + y)) & kIndexMask];
        const uint32_t qBase = 32 * (w + t) + 5120;
        const int at = static_cast<int>(y) * 80;
        for (uint32_t k = 0; k < 80; ++k) {
            const uint32_t p = S[(16 * (across[k] + 4 * y)) & kIndexMask];
            const uint32_t q = S[(qBase - 64 * k) & kIndexMask];
            // Both lookups are in 1..255, so their average also fits a byte.
            const uint8_t value = static_cast<uint8_t>((p + q) / 2);
            frame.planes[0][at + k] = value;
            frame.planes[1][at + k] = value;
            frame.planes[2][at + k] = value;
            frame.planes[3][at + k] = value;
        }
    }
}
