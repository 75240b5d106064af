// Shared pieces of the scene tests: pictures whose pixels tell their row and
// column, dancer files built frame by frame, and frame inspection helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "support/test_pc.h"
#include "video/effect.h"

namespace scenetest {

// width * height shown values, value(x, row) each.
inline std::vector<uint8_t> picture(int width, int height, const std::function<uint8_t(int, int)>& value) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x) out[static_cast<size_t>(r) * width + x] = value(x, r);
    return out;
}

// A picture of 320 columns whose row r holds (r + step * x) mod 256: each row
// up to 255 is recognisable, and different steps tell pictures apart.
inline std::vector<uint8_t> rowCoded(int height, int step) {
    return picture(320, height, [step](int x, int r) { return static_cast<uint8_t>(r + step * x); });
}

// An 8-bit palette whose loaded (6-bit) entry i is (i mod 64, (i + seed) mod 64, (i * 3 + seed) mod 64).
inline std::vector<uint8_t> palette8(int seed) {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<uint8_t>((i % 64) * 4);
        p[3 * i + 1] = static_cast<uint8_t>(((i + seed) % 64) * 4);
        p[3 * i + 2] = static_cast<uint8_t>(((i * 3 + seed) % 64) * 4);
    }
    return p;
}
inline uint8_t palette6(int seed, int entry, int component) {
    switch (component) {
    case 0: return static_cast<uint8_t>(entry % 64);
    case 1: return static_cast<uint8_t>((entry + seed) % 64);
    default: return static_cast<uint8_t>((entry * 3 + seed) % 64);
    }
}

// The row of a rowCoded(step) picture shown on frame row y, or -1 when the
// frame row is not exactly one such row.
inline int shownRow(const PlanarFrame& frame, int y, int step) {
    const int r = frame.at(0, y);
    for (int x = 0; x < 320; ++x)
        if (frame.at(x, y) != static_cast<uint8_t>(r + step * x)) return -1;
    return r;
}

inline void fill(PlanarFrame& frame, uint8_t value) {
    for (auto& plane : frame.planes)
        for (auto& b : plane) b = value;
}

// Rows 0..29 and 210..239 still hold `value`.
inline ::testing::AssertionResult outsideBandIs(const PlanarFrame& frame, uint8_t value) {
    for (int y = 0; y < 240; ++y) {
        if (y == 30) y = 210;
        for (int x = 0; x < 320; ++x)
            if (frame.at(x, y) != value)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(frame.at(x, y));
    }
    return ::testing::AssertionSuccess();
}

// danceN.dat / danceNb.dat contents.  Frames are added as raw records; every
// one of the 256 frame numbers not given points at a shared empty frame.
struct DancerFiles {
    std::vector<uint8_t> frames{0, 0};  // the shared empty frame at offset 0
    std::vector<uint32_t> offsets = std::vector<uint32_t>(256, 0);

    // A record: firstRow, endRow, then row records.
    void set(int number, const std::vector<uint8_t>& record) {
        offsets[static_cast<size_t>(number)] = static_cast<uint32_t>(frames.size());
        frames.insert(frames.end(), record.begin(), record.end());
    }
    std::vector<uint8_t> offsetBytes() const {
        std::vector<uint8_t> out;
        for (uint32_t v : offsets)
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return out;
    }
};

// Frame k marks one pixel: row `row`, startX k, one covered run of length 1.
inline DancerFiles markerDancer(int row) {
    DancerFiles d;
    for (int k = 0; k < 256; ++k)
        d.set(k, {static_cast<uint8_t>(row), static_cast<uint8_t>(row + 1), 1, static_cast<uint8_t>(k), 1});
    return d;
}

}  // namespace scenetest
