#include "effects/tunnel_tables.h"

#include <cmath>

#include "assets/memory.h"

namespace {
// Half a turn as the tables have always used it: twelve decimals, a hair
// short of pi, which is why (-100, 0) lands on step 255 and not 0.
constexpr double kHalfTurn = 3.141592653589;
constexpr double kInvPi = 0.318309886183871;
}  // namespace

uint32_t integerSqrt(uint32_t n) {
    // Bit by bit, from the highest even power of two down.
    uint32_t root = 0;
    uint32_t bit = 1u << 30;
    while (bit > n) bit >>= 2;
    while (bit != 0) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

TunnelTables::~TunnelTables() {
    if (angle8Table) freeBlock(angle8Table);
    if (angle2Table) freeBlock(angle2Table);
    if (depthTable) freeBlock(depthTable);
    if (radiusTable) freeBlock(radiusTable);
}

void TunnelTables::build() {
    angle8Table = static_cast<uint8_t*>(allocBlock(kBytes));
    angle2Table = static_cast<uint8_t*>(allocBlock(kBytes));
    depthTable = static_cast<uint8_t*>(allocBlock(kBytes));
    radiusTable = static_cast<uint8_t*>(allocBlock(kBytes));

    // Every entry depends on its own (a, b) only, so the tables are filled
    // row by row, in memory order.
    for (int b = -256; b < 256; ++b) {
        for (int a = -256; a < 256; ++a) {
            const double d = a == 0 ? 0.01 : static_cast<double>(a);
            // Rows count double: the point looked at is (a, 2b).
            double t = std::atan(static_cast<double>(2 * b) / d);
            if (a < 0) t = b >= 0 ? t + kHalfTurn : t - kHalfTurn;

            const int32_t i = index(a, b);
            angle8Table[i] = static_cast<uint8_t>(static_cast<int32_t>((t * 1024.0) * kInvPi));
            angle2Table[i] = static_cast<uint8_t>(static_cast<int32_t>((t * 256.0) * kInvPi));

            const int32_t n = static_cast<int32_t>((std::cos(t) * 5000.0) / d);
            int32_t m = 2 * n;
            if (m < 0) m = 0;
            if (m > 65535) m = 65535;
            depthTable[i] = static_cast<uint8_t>(m);

            const uint32_t r = integerSqrt(static_cast<uint32_t>(a * a + b * b));
            radiusTable[i] = static_cast<uint8_t>(r > 255 ? 255 : r);
        }
    }
}
