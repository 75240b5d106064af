// Small building blocks shared by the content generators: a fixed-seed random
// generator, an 8-bit canvas with filled shapes and an 8-bit RGB palette
// (noise, ramps and shading are in art_kit.h).  Everything is deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace art {

// SplitMix64: the same seed gives the same sequence on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [-1, 1).
    double signedUnit() { return uniform() * 2.0 - 1.0; }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

private:
    uint64_t state_;
};

// An 8-bit picture, one value per pixel, row after row.
struct Canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    Canvas() = default;
    Canvas(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void set(int x, int y, uint8_t v) {
        if (inside(x, y)) at(x, y) = v;
    }

    void fillRect(int x0, int y0, int x1, int y1, uint8_t v);  // [x0, x1) x [y0, y1)
    void fillEllipse(double cx, double cy, double rx, double ry, uint8_t v);
    void fillCircle(double cx, double cy, double r, uint8_t v) { fillEllipse(cx, cy, r, r, v); }
    // A thick segment with round ends.
    void fillCapsule(double x0, double y0, double x1, double y1, double radius, uint8_t v);
    // Even-odd polygon fill.
    void fillPolygon(const std::vector<double>& xy, uint8_t v);
};

// A boolean mask the size of a canvas (dancer frames, silhouettes).
using Mask = Canvas;

// 256 RGB triples, 8 bits a component, indexed by the value the show sees.
struct Palette8 {
    uint8_t rgb[768] = {};
    void set(int i, int r, int g, int b);
};

}  // namespace art
