#include "effects/effect_rotozoom.h"

#include <cmath>
#include <cstring>

#include "assets/memory.h"

namespace {
constexpr uint32_t kIndexMask = EffectRotozoom::kTableSize - 1;
constexpr float kTableStep = 0.0001220703125f;  // 1/8192
constexpr double kTwoPi = 6.283185307178;
constexpr int kDancerOffset = 20;
}  // namespace

EffectRotozoom::EffectRotozoom()
    : sineTable(static_cast<int8_t*>(allocBlock(kTableSize))),
      cosineTable(static_cast<int8_t*>(allocBlock(kTableSize))) {
    for (int i = 0; i < kTableSize; ++i) {
        const double angle = static_cast<double>(i) * static_cast<double>(kTableStep) * kTwoPi;
        sineTable[i] = static_cast<int8_t>(static_cast<int>(127.0 * std::sin(angle)));
        cosineTable[i] = static_cast<int8_t>(static_cast<int>(127.0 * std::cos(angle)));
    }
    dancer.load("dance7.dat", "dance7b.dat");
    std::memset(basePalette.bytes, 0, sizeof basePalette.bytes);
}

EffectRotozoom::~EffectRotozoom() {
    freeBlock(sineTable);
    freeBlock(cosineTable);
}

const char* EffectRotozoom::name() { return "rotozoom"; }

void EffectRotozoom::enter() {
    for (int i = 0; i < 256; ++i) {
        basePalette.bytes[3 * i] = 0;
        basePalette.bytes[3 * i + 1] = static_cast<uint8_t>(i / 6);
        basePalette.bytes[3 * i + 2] = static_cast<uint8_t>(i / 4);
    }
    std::memcpy(palette.bytes, basePalette.bytes, sizeof palette.bytes);
    paletteDirty = true;
}

void EffectRotozoom::render(int32_t ticks) {
    const uint32_t t = static_cast<uint32_t>(ticks);
    const int32_t s = sineTable[(16 * t) & kIndexMask];
    const int32_t c = cosineTable[(32 * t) & kIndexMask];

    // X = u c + v s and Y = v c - u s for u = x - 160, v = y - 120; along a
    // plane row x steps by 4, so X and Y step by 4c and -4s.  A square is
    // 1024 units wide; >> 10 floors, so the squares keep their size on both
    // sides of the centre.
    for (int y = 30; y < 210; ++y) {
        const int32_t v = y - 120;
        const int at = y * 80;
        for (int p = 0; p < 4; ++p) {
            const int32_t u = p - 160;
            const int32_t X0 = u * c + v * s;
            const int32_t Y0 = v * c - u * s;
            const int32_t dX = 4 * c, dY = -4 * s;
            uint8_t* dst = frame.planes[p] + at;
            for (int32_t k = 0; k < 80; ++k) {
                const int32_t X = X0 + k * dX;
                const int32_t Y = Y0 + k * dY;
                dst[k] = static_cast<uint8_t>(0 - (((X >> 10) + (Y >> 10)) & 1));
            }
        }
    }
    dancer.draw(DancerAnimation::frameForTicks(ticks), frame, kDancerOffset, DancerInk::Invert);
}
