// The tunnel's lookup tables: angle, depth and distance for every offset
// (a, b) from a centre point, a and b from -256 to 255.  Built once, so that
// the per-pixel work of the tunnel scenes is two table reads and a texel read.
#pragma once

#include <cstdint>

class TunnelTables {
public:
    static constexpr int kSide = 512;
    static constexpr int32_t kBytes = kSide * kSide;

    TunnelTables() = default;
    ~TunnelTables();
    TunnelTables(const TunnelTables&) = delete;
    TunnelTables& operator=(const TunnelTables&) = delete;

    // Obtains the four blocks and fills them.
    void build();

    // Byte of point (a, b) in every table; one row of 512 bytes per b.
    static constexpr int32_t index(int a, int b) { return (b + 256) * kSide + (a + 256); }

    uint8_t* angle8Table = nullptr;  // angle, 2048 steps a turn: 8 texture repeats
    uint8_t* angle2Table = nullptr;  // angle, 512 steps a turn: 2 repeats
    uint8_t* depthTable = nullptr;   // tunnel wall depth, about 10000 / |(a, 2b)|
    uint8_t* radiusTable = nullptr;  // integer distance from the centre, at most 255
};

// The largest r with r * r <= n, exact.
uint32_t integerSqrt(uint32_t n);
